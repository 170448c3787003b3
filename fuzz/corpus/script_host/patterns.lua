function exec()
  local s = ('key = 12; (a (b)) [c] x=1\n'):rep(20)
  for k, v in s:gmatch('(%w+)%s*=%s*(%d+)') do s = s:gsub(k, v, 1) end
  return s:find('%b()'), s:match('%f[%w]%w+'), string.find(('a'):rep(3000), ('.-'):rep(8) .. 'b')
end
