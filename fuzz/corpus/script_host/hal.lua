function exec()
  HalOut.createDirectoryRec('\\Data\\Sub')
  local f = HalOut.openFile('\\Data\\n.txt', false) HalOut.writeTextFile(f, 'a\r\nb') HalOut.closeFile(f)
  HalOut.regCreateKey('HKEY_LOCAL_MACHINE', 'Software\\X', 'DEFAULT')
  TI_SetVariableValue('A', TI_GetVariableValue('TARGETDIR'))
  TI_CompareVersions('1.2', '1.2.0') TI_MessageBox('hello', 'MB_YESNO')
  return tostring(HalOut), HalWrapper(HalIn), InstallerController.UpdateMode
end
