-- Times start-up to the first presented frame with the demo scene loaded:
-- the frame after the first one prints a marker (the first was swapped by
-- then) and ends the run.
source("demo/main.lua")
local demoUpdate = update
local frames = 0
function update(dt)
    if demoUpdate then demoUpdate(dt) end
    frames = frames + 1
    if frames == 2 then
        print("first frame presented")
        requestExit()
    end
end
