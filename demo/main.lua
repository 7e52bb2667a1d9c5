-- The demo game: a small lit courtyard among hills to walk through. The
-- gold ball hums when you come near it; a bed of reeds sways by the red
-- lamp; a stack of crates waits to be knocked over; out on the hills you
-- walk on the terrain and can plant flowers; a wheat field on the right
-- ripens as you walk, and you can sow more; behind the start an orb rides
-- a curve; a small gold ball wanders the courtyard on its navigation mesh
-- (F4 shows the mesh and the ball's path); a fountain sprays and rain
-- falls around the player.
-- Controls (also on screen; H hides them):
--   W/S or Up/Down      walk forward and back
--   A/D                 step sideways
--   Left/Right          turn
--   mouse               look around (M frees the mouse pointer)
--   Q/E                 rise and sink
--   C                   ring a bell
--   K                   set the sculpture turning (and stop it)
--   P                   plant red flowers ahead (Shift: yellow)
--   N                   sow wheat ahead (it ripens in about half a minute)
--   B                   knock the crates over
--   J                   fountain spray off and on
--   R                   rain off and on
--   F                   fog on and off
--   G                   sun shadows on and off
--   F2                  frame rate
--   ` (backquote)       console
--   Esc                 quit
-- Movement reads the engine's input mapping, so typing in the console
-- never moves the player.

local scenePath = "demo/scene.i3d"
local creaturePath = "demo/creature.i3d"

local SKY = {0.55, 0.62, 0.72}  -- the fog fades into the sky
local MOVE_SPEED = 6.0          -- metres per second
local TURN_SPEED = 1.6          -- radians per second
local MOUSE_SPEED = 3.0         -- radians per screen width
local RISE_AXIS = 4             -- a mapped axis of our own for Q/E

local state = {
    camera = 0,
    x = 0, y = 1.7, z = 8,
    yaw = 0, pitch = -0.08,
    mouseLook = true,
    fog = true,
    help = true,
    chime = 0,
    sculptureTurn = 0,
    orb = 0, orbPath = 0, orbT = 0,
    turning = false,
    hills = 0, flowers = 0, wheat = 0,
    crates = {},
    spray = 0, spraying = true,
    rain = 0, raining = true,
}

-- The wanderer: walks a path searched on the courtyard's navigation mesh to
-- a random goal, then searches the next (speed in metres per second).
demoWanderer = {node = 0, mesh = 0, path = 0, t = 1, length = 0, speed = 1.6}

local function wander(seconds)
    local w = demoWanderer
    if w.node == 0 or w.mesh == 0 then return end
    if w.t >= 1 then
        local x, _, z = getTranslation(w.node)
        for _ = 1, 8 do
            local gx, gz = math.random() * 18 - 9, math.random() * 16 - 11
            if buildNavPath(w.path, w.mesh, x, 0, z, gx, 0, gz) then
                w.t, w.length = 0, getNavPathLength(w.path)
                break
            end
        end
        if w.t >= 1 then return end
    end
    w.t = w.length > 0 and math.min(1, w.t + w.speed * seconds / w.length) or 1
    local px, _, pz = getNavPathPosition(w.path, w.t)
    setTranslation(w.node, px, 0.25, pz)
end

local function applyFog()
    -- The sky takes the fog's colour, so that the far hills fade into it.
    if state.fog then
        setFog("linear", 25, 110, SKY[1], SKY[2], SKY[3])
    else
        setFog("off", 0, 0, 0, 0, 0)
    end
end

local function applyMouseLook()
    setShowMouseCursor(not state.mouseLook)
    if state.mouseLook then wrapMousePosition(0.5, 0.5) end
end

local function placeCamera()
    setTranslation(state.camera, state.x, state.y, state.z)
    setRotation(state.camera, state.pitch, state.yaw, 0)
end

-- A reed sways: its character set plays the "sway" clip looping, from a
-- time and at a speed of its own (the i-th reed). Returns the set.
local function startSwaying(reed, i)
    local set = getAnimCharacterSet(getChild(reed, "bone0"))
    if set ~= 0 then
        assignAnimTrackClip(set, 0, getAnimClipIndex(set, "sway"))
        setAnimTrackLoopState(set, 0, true)
        setAnimTrackTime(set, 0, (i * 337) % 2400, true)
        setAnimTrackSpeedScale(set, 0, 0.8 + (i % 5) * 0.1)
        enableAnimTrack(set, 0)
    end
    return set
end

-- The bed of reeds by the red lamp (skinned stems, demo/creature.i3d).
-- Returns the character sets of the reeds.
local function loadReeds()
    local file = loadI3DFile(creaturePath)
    if file == 0 then
        print("Demo: could not load " .. creaturePath)
        return {}
    end
    link(getRootNode(), file)
    state.reedBed = getChild(file, "reedBed")
    local sets = {}
    for i = 1, getNumOfChildren(state.reedBed) do
        local set = startSwaying(getChildAt(state.reedBed, i - 1), i)
        if set ~= 0 then sets[#sets + 1] = set end
    end
    return sets
end

-- More reeds around (cx, cz): clones of the first one, each cloned with a
-- character set of its own (the frame benchmark plants them). Returns
-- their sets.
function plantReeds(count, cx, cz, radius)
    local sets = {}
    local reed = state.reedBed and getChildAt(state.reedBed, 0) or 0
    if reed == 0 then return sets end
    for i = 1, count do
        local r, a = radius * math.sqrt(i / count), i * 2.39996  -- a sunflower's spiral
        local copy = clone(reed, true, false)
        setTranslation(copy, cx + r * math.cos(a), 0, cz + r * math.sin(a))
        setRotation(copy, 0, a, 0)
        local set = startSwaying(copy, i)
        if set ~= 0 then sets[#sets + 1] = set end
    end
    return sets
end

function init()
    -- With physics: the crates fall and tumble, the rest holds them.
    local root = loadI3DFile(scenePath, true)
    if root == 0 then
        print("Demo: could not load " .. scenePath)
        return
    end
    link(getRootNode(), root)
    state.camera = getChild(root, "playerCamera")
    if state.camera ~= 0 then
        setCamera(state.camera)
        placeCamera()
    end
    setAmbientColor(0.18, 0.18, 0.22)
    setClearColor(SKY[1], SKY[2], SKY[3])
    applyFog()
    setShowFps(true)
    setKeyboardAxisMapping(RISE_AXIS, Input.KEY_q, Input.KEY_e)
    applyMouseLook()
    -- The sculpture's turn, a looping clip of the scene, waits for K.
    -- The hills and their flower layer, for walking on and planting.
    state.hills = getChild(root, "hills")
    if state.hills ~= 0 then
        state.flowers = getChild(state.hills, "flowers")
        state.wheat = getChild(state.hills, "wheat")
    end
    local sculpture = getChild(getChild(root, "objects"), "sculpture")
    state.sculptureTurn = getAnimCharacterSet(sculpture)
    -- The orb behind the start rides its curve once every 12 s.
    state.orb = getChild(getChild(root, "objects"), "orb")
    state.orbPath = getChild(getChild(root, "objects"), "orbPath")
    demoWanderer.node = getChild(getChild(root, "objects"), "wanderer")
    demoWanderer.mesh = getChild(getChild(root, "objects"), "courtyardNav")
    demoWanderer.path = createNavPath("wanderer")
    if state.sculptureTurn ~= 0 then
        assignAnimTrackClip(state.sculptureTurn, 0, getAnimClipIndex(state.sculptureTurn, "spin"))
        setAnimTrackLoopState(state.sculptureTurn, 0, true)
    end
    demoReeds = loadReeds()
    local crates = getChild(getChild(root, "objects"), "crates")
    for _, name in ipairs({"crateLeft", "crateRight", "crateTop"}) do
        table.insert(state.crates, getChild(crates, name))
    end
    -- The fountain's spray and the rain (the geometries of their shapes).
    local fountain = getChild(getChild(root, "objects"), "fountain")
    local rain = getChild(root, "rain")
    demoEffects = {fountain, rain}
    if fountain ~= 0 then state.spray = getGeometry(fountain) end
    if rain ~= 0 then state.rain = getGeometry(rain) end
    -- A bell heard at the player, with the courtyard's echo.
    state.chime = createSample("chime")
    loadSample(state.chime, "demo/sounds/chime.wav", false)
    enableSampleFX(state.chime, 34)
    print("Demo game started")
end

local function clamp(v)
    return math.max(-1, math.min(1, v))
end

function update(dt)
    if state.camera == 0 then return end
    local seconds = dt * 0.001   -- dt is in milliseconds
    if state.orb ~= 0 and state.orbPath ~= 0 then
        state.orbT = (state.orbT + seconds / 12) % 1
        setTranslation(state.orb, getSplinePosition(state.orbPath, state.orbT))
    end
    wander(seconds)
    -- Default mapping: axis 0 is D/A, 1 is S/W, 2 is Right/Left, 3 is Down/Up.
    local forward = -clamp(getInputAxis(Input.AXIS_Y) + getInputAxis(Input.AXIS_Y2))
    local side = getInputAxis(Input.AXIS_X)
    state.yaw = state.yaw - getInputAxis(Input.AXIS_X2) * TURN_SPEED * seconds
    state.y = math.max(0.3, state.y + getInputAxis(RISE_AXIS) * MOVE_SPEED * 0.5 * seconds)

    -- The camera looks along its -Z axis, turned by yaw about Y.
    local fx, fz = -math.sin(state.yaw), -math.cos(state.yaw)
    local sx, sz = math.cos(state.yaw), -math.sin(state.yaw)
    local step = MOVE_SPEED * seconds
    state.x = state.x + (fx * forward + sx * side) * step
    state.z = state.z + (fz * forward + sz * side) * step
    -- Out on the hills the eyes stay above the ground (the terrain's heights
    -- are in its node's space, one metre below the world's).
    if state.hills ~= 0 then
        local ground = getTerrainHeightAtWorldPos(state.hills, state.x, 0, state.z) - 1
        state.y = math.max(state.y, ground + 1.7)
    end
    placeCamera()
end

function draw()
    if not state.help then return end
    setTextColor(1, 1, 0.7, 1)
    renderText(0.01, 0.34, 0.022,
               "W/S, Up/Down: walk    A/D: step aside    Left/Right: turn\n" ..
               "mouse: look (M: " .. (state.mouseLook and "free" or "capture") .. " the pointer)    Q/E: rise/sink\n" ..
               "C: bell (walk to the gold ball to hear it hum)    K: turn the sculpture    B: knock the crates\n" ..
               "J: fountain " .. (state.spraying and "on" or "off") .. "    R: rain " ..
               (state.raining and "on" or "off") .. "\n" ..
               "P: plant flowers ahead (Shift: yellow)    N: sow wheat ahead    F: fog " ..
               (state.fog and "on" or "off") .. "    G: shadows " .. (getShadowQuality() > 0 and "on" or "off") .. "\n" ..
               "F2: frame rate    `: console    H: hide help    Esc: quit")
end

function keyEvent(unicode, sym, modifier, isDown)
    if not isDown then return end
    if sym == Input.KEY_esc then
        requestExit()
    elseif sym == Input.KEY_f then
        state.fog = not state.fog
        applyFog()
    elseif sym == Input.KEY_g then
        -- The sun casts shadows whenever the shadow quality is above 0;
        -- the graphics profile chooses it, G overrides it.
        setShadowQuality(getShadowQuality() > 0 and 0 or 1)
    elseif sym == Input.KEY_h then
        state.help = not state.help
    elseif sym == Input.KEY_m then
        state.mouseLook = not state.mouseLook
        applyMouseLook()
    elseif sym == Input.KEY_c then
        playSample(state.chime, 1, 0.8, 0)
    elseif sym == Input.KEY_b then
        -- A shove away from the start, a little upwards (newton seconds).
        for _, crate in ipairs(state.crates) do addImpulse(crate, 0.3, 0.6, -1.2, 0, 0, 0, false) end
    elseif sym == Input.KEY_k and state.sculptureTurn ~= 0 then
        state.turning = not state.turning
        if state.turning then enableAnimTrack(state.sculptureTurn, 0) else disableAnimTrack(state.sculptureTurn, 0) end
    elseif sym == Input.KEY_j and state.spray ~= 0 then
        state.spraying = not state.spraying
        setEmittingState(state.spray, state.spraying)
    elseif sym == Input.KEY_r and state.rain ~= 0 then
        -- The drops already falling land first.
        state.raining = not state.raining
        setDropCountScale(state.rain, state.raining and 1 or 0)
    elseif sym == Input.KEY_p and state.flowers ~= 0 then
        -- A 6 x 6 m square 8 m ahead: channel value 1 is red, 2 yellow
        -- (the low two modifier bits are the Shift keys).
        local fx, fz = -math.sin(state.yaw), -math.cos(state.yaw)
        local cx, cz = state.x + fx * 8 - 3, state.z + fz * 8 - 3
        local colour = (modifier % 4 ~= 0) and 2 or 1
        setDensityParallelogram(state.flowers, cx, cz, 6, 0, 0, 6, 0, 2, colour)
    elseif sym == Input.KEY_n and state.wheat ~= 0 then
        -- An 8 x 8 m plot 10 m ahead, sprouting (growth value 2: the first
        -- drawn state); it grows a state every 8 s.
        local fx, fz = -math.sin(state.yaw), -math.cos(state.yaw)
        setDensityParallelogram(state.wheat, state.x + fx * 10 - 4, state.z + fz * 10 - 4, 8, 0, 0, 8, 0, 3, 2)
    end
end

function mouseEvent(posX, posY, isDown, isUp, button)
    if not state.mouseLook or isDown or isUp then return end
    -- The pointer is kept at the centre: every move is a turn, and the
    -- move back to the centre is none.
    local dx, dy = posX - 0.5, posY - 0.5
    if dx == 0 and dy == 0 then return end
    state.yaw = state.yaw - dx * MOUSE_SPEED
    state.pitch = math.max(-1.4, math.min(1.4, state.pitch + dy * MOUSE_SPEED))
    wrapMousePosition(0.5, 0.5)
end
