-- Ends the engine as soon as its first frame is drawn: with the demo
-- scene loaded, this times start-up to the first presented frame.
source("demo/main.lua")
local demoDraw = draw
local drawn = false
function draw()
    if demoDraw then demoDraw() end
    if not drawn then
        drawn = true
        requestExit()
    end
end
