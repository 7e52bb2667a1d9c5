counter = 0
settings = {speed = 1, nested = {depth = 2}}
function bump(amount)
    local doubled = amount * 2
    counter = counter + doubled
    return counter
end
local frames = 0
local chatty = os.getenv("DEBUGGEE_CHATTY") ~= nil
function update(dt)
    frames = frames + 1
    local value = bump(1)
    print("counter " .. counter .. " speed " .. settings.speed .. " depth " .. settings.nested.depth)
    if chatty then
        -- A game that logs heavily: the debugger need not keep up.
        for i = 1, 200 do print(string.rep("chatter ", 60)) end
    end
    if frames >= (chatty and 60 or 3) then requestExit() end
end
