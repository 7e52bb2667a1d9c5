-- A first game: a box on a floor under the sun. Arrow keys (or W/A/S/D)
-- move the box, the camera follows; F12 saves a screenshot, Esc quits.
-- Run it from the program folder:
--   ./tolvex -base /path/to/docs/examples -script first-game/main.lua

local game = {
    box = 0, camera = 0,
    x = 0, z = 0, spin = 0,
    keys = {},
    seconds = 0, best = 0,
    settings = 0,
    frames = 0,
}

local SPEED = 3.0        -- metres per second
local SPIN = 1.0         -- radians per second

-- The player's best time, kept in an XML file in the profile folder.
local function loadSettings()
    local path = getUserProfileAppPath() .. "first-game.xml"
    local existing = io.open(path, "r")
    if existing then
        existing:close()
        game.settings = loadXMLFile("settings", path)
    else
        game.settings = createXMLFile("settings", path, "firstGame")
    end
    game.best = getXMLFloat(game.settings, "firstGame.best") or 0
end

-- Timers call a global function by name; returning true keeps them going.
function onSecond()
    game.seconds = game.seconds + 1
    return true
end

function init()
    local root = loadI3DFile("first-game/scene.i3d")
    if root == 0 then
        print("first game: scene missing")
        return
    end
    link(getRootNode(), root)
    game.box = getChild(root, "box")
    game.camera = getChild(root, "camera")
    setCamera(game.camera)
    setAmbientColor(0.2, 0.2, 0.25)          -- no ambient light unless asked for
    setClearColor(0.45, 0.6, 0.8)            -- a sky where nothing is drawn
    loadSettings()
    addTimer(1000, "onSecond")
    print("first game started")
end

local function held(...)
    for _, key in ipairs({...}) do
        if game.keys[key] then return true end
    end
    return false
end

function update(dt)
    local step = SPEED * dt / 1000          -- dt is in milliseconds
    if held(Input.KEY_left, Input.KEY_a) then game.x = game.x - step end
    if held(Input.KEY_right, Input.KEY_d) then game.x = game.x + step end
    if held(Input.KEY_up, Input.KEY_w) then game.z = game.z - step end    -- -Z is away from the camera
    if held(Input.KEY_down, Input.KEY_s) then game.z = game.z + step end
    game.spin = game.spin + SPIN * dt / 1000
    setTranslation(game.box, game.x, 1, game.z)
    setRotation(game.box, 0, game.spin, 0)                               -- radians in scripts
    setTranslation(game.camera, game.x, 2.5, game.z + 7)

    -- Under a test runner (no one watching) the game shows one frame
    -- and leaves a screenshot of it.
    game.frames = game.frames + 1
    if os.getenv("TOLVEX_HEADLESS") == "1" and game.frames == 30 then
        saveScreenshot(getUserProfileAppPath() .. "first-game.png")
        requestExit()
    end
end

function draw()
    -- Text coordinates run from 0 to 1, from the bottom left.
    setTextColor(1, 1, 1, 1)
    renderText(0.02, 0.94, 0.04, string.format("%d s (best %d s)", game.seconds, game.best))
    setTextColor(1, 1, 0.6, 1)
    renderText(0.02, 0.04, 0.025, "arrows: move    F12: screenshot    Esc: quit")
end

function keyEvent(unicode, sym, modifier, isDown)
    game.keys[sym] = isDown
    if not isDown then return end
    if sym == Input.KEY_esc then
        if game.seconds > game.best then
            setXMLFloat(game.settings, "firstGame.best", game.seconds)
            saveXMLFile(game.settings)
        end
        requestExit()
    elseif sym == Input.KEY_F12 then
        saveScreenshot(getUserProfileAppPath() .. "first-game-" .. game.seconds .. ".png")
    end
end
