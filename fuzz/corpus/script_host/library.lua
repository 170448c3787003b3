function exec()
  local t = {} for k = 40, 0, -1 do t[1 << k] = k end
  table.insert(t, 1, 'x') table.remove(t, 1) table.move({}, 1, 1 << 40, 2)
  setmetatable({}, {__gc = function() while true do end end})
  xpcall(function() error('x') end, function() while true do end end)
  os.exit(3)
end
