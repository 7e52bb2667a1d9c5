-- Frame benchmark of the demo: the camera turns on the spot (as if the
-- left-turn key were held) while the wall-clock time of every frame after
-- the warm-up is kept; resident memory is sampled every 1000 frames.
-- Environment: FRAMES (default 500), WARMUP (default 100), REEDS (swaying
-- skinned reeds in all, at least the demo's own 9), EFFECTS=0 (the
-- fountain's spray and the rain hidden: the baseline they are measured
-- against).
source("demo/main.lua")
local demoDraw = draw
local demoInit = init
function init()
    demoInit()
    local more = tonumber(os.getenv("REEDS") or "0") - #(demoReeds or {})
    if more > 0 then plantReeds(more, -1, -3, 4) end
    if os.getenv("EFFECTS") == "0" then
        for _, node in ipairs(demoEffects or {}) do setVisibility(node, false) end
    end
end
local warmup = tonumber(os.getenv("WARMUP") or "100")
local frames = tonumber(os.getenv("FRAMES") or "500")
local n = 0
local times, rss = {}, {}

local function status(field)
    local file = io.open("/proc/self/status", "r")
    if not file then return 0 end
    local text = file:read("*a")
    file:close()
    return tonumber(string.match(text, field .. ":%s*(%d+)")) or 0
end

local function report()
    local sorted = {}
    for i, t in ipairs(times) do sorted[i] = t end
    table.sort(sorted)
    local over = 0
    for _, t in ipairs(times) do if t > 66.67 then over = over + 1 end end
    local function at(q) return sorted[math.max(1, math.floor(q * #sorted + 0.5))] end
    local _, _, clamped = getFrameTimes()
    print(string.format("frame bench: %d frames, wall ms min %.2f median %.2f p99 %.2f max %.2f, above 66.67 ms: %d, clamped since start: %d",
                        #times, sorted[1], at(0.5), at(0.99), sorted[#sorted], over, clamped))
    local growth = 0
    if #rss >= 2 then
        local first = rss[math.max(1, math.floor(#rss / 4))]
        growth = rss[#rss] - first
    end
    print(string.format("frame bench: peak resident %.1f MB, resident at end %.1f MB, growth over the last three quarters %.2f MB",
                        status("VmHWM") / 1024, status("VmRSS") / 1024, growth / 1024))
end

function draw()
    if demoDraw then demoDraw() end
    if n == 0 then keyEvent(0, Input.KEY_a, 0, true) end
    n = n + 1
    if n > warmup then
        local _, wall = getFrameTimes()
        times[#times + 1] = wall
        if (n - warmup) % 1000 == 0 then rss[#rss + 1] = status("VmRSS") end
    end
    if n == warmup + frames then
        report()
        requestExit()
    end
end
