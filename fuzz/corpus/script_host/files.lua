function exec()
  local out = assert(io.open('\\Temp\\a.txt', 'w')) out:write(('x'):rep(100)) out:close()
  for line in io.lines('\\Temp\\a.txt') do os.rename('\\Temp\\a.txt', '\\Temp\\b.txt') end
  package.path = '\\Temp\\?.txt' pcall(require, 'b')
  load(string.dump(function() end), 'x', 'b')
  os.execute('\\setup.exe') os.remove(os.tmpname()) io.read()
end
