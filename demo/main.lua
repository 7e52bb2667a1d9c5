-- The demo game: a small lit courtyard to walk through. The gold ball hums
-- when you come near it.
-- W/S or Up/Down move, A/D or Left/Right turn (strafe with Shift),
-- Q/E rise and sink, hold a mouse button and move the mouse to look,
-- C rings a bell, F toggles fog, H toggles this help, Escape quits.

local scenePath = "demo/scene.i3d"

local state = {
    camera = 0,
    x = 0, y = 1.7, z = 8,
    yaw = 0, pitch = -0.08,
    keys = {},
    dragging = false,
    lastMouseX = nil, lastMouseY = nil,
    fog = true,
    help = true,
    chime = 0,
    time = 0,
    frames = 0, fps = 0, fpsTime = 0,
}

local MOVE_SPEED = 6.0      -- units per second
local TURN_SPEED = 1.6      -- radians per second
local MOUSE_SPEED = 3.0     -- radians per screen width

local function applyFog()
    if state.fog then
        setFog("linear", 25, 110, 0.55, 0.62, 0.72)
    else
        setFog("off", 0, 0, 0, 0, 0)
    end
end

local function placeCamera()
    setTranslation(state.camera, state.x, state.y, state.z)
    setRotation(state.camera, state.pitch, state.yaw, 0)
end

function init()
    local root = loadI3DFile(scenePath)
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
    applyFog()
    -- A bell heard at the player, with the courtyard's echo.
    state.chime = createSample("chime")
    loadSample(state.chime, "demo/sounds/chime.wav", false)
    enableSampleFX(state.chime, 34)
    print("Demo game started")
end

local function held(...)
    for _, key in ipairs({...}) do
        if state.keys[key] then return true end
    end
    return false
end

function update(dt)
    local seconds = dt * 0.001
    state.time = state.time + seconds
    state.frames = state.frames + 1
    state.fpsTime = state.fpsTime + seconds
    if state.fpsTime >= 0.5 then
        state.fps = state.frames / state.fpsTime
        state.frames, state.fpsTime = 0, 0
    end
    if state.camera == 0 then return end

    local strafe = held(Input.KEY_lshift, Input.KEY_rshift)
    local forward, side = 0, 0
    if held(Input.KEY_w, Input.KEY_up) then forward = forward + 1 end
    if held(Input.KEY_s, Input.KEY_down) then forward = forward - 1 end
    local turnLeft = held(Input.KEY_a, Input.KEY_left)
    local turnRight = held(Input.KEY_d, Input.KEY_right)
    if strafe then
        if turnLeft then side = side - 1 end
        if turnRight then side = side + 1 end
    else
        if turnLeft then state.yaw = state.yaw + TURN_SPEED * seconds end
        if turnRight then state.yaw = state.yaw - TURN_SPEED * seconds end
    end
    if held(Input.KEY_q) then state.y = state.y + MOVE_SPEED * 0.5 * seconds end
    if held(Input.KEY_e) then state.y = math.max(0.3, state.y - MOVE_SPEED * 0.5 * seconds) end

    -- The camera looks along its -Z axis, turned by yaw about Y.
    local fx, fz = -math.sin(state.yaw), -math.cos(state.yaw)
    local sx, sz = math.cos(state.yaw), -math.sin(state.yaw)
    local step = MOVE_SPEED * seconds
    state.x = state.x + (fx * forward + sx * side) * step
    state.z = state.z + (fz * forward + sz * side) * step
    placeCamera()
end

function draw()
    setTextColor(1, 1, 1, 1)
    renderText(0.01, 0.96, 0.025, string.format("%.0f fps", state.fps))
    if state.help then
        setTextColor(1, 1, 0.7, 1)
        renderText(0.01, 0.30,
                   0.022,
                   "W/S or Up/Down: move    A/D or Left/Right: turn (Shift: strafe)\n" ..
                   "Q/E: rise/sink    mouse button + move: look around\n" ..
                   "C: bell    walk to the gold ball to hear it hum\n" ..
                   "F: fog " .. (state.fog and "on" or "off") .. "    H: hide help    Esc: quit")
    end
end

function keyEvent(unicode, sym, modifier, isDown)
    state.keys[sym] = isDown
    if not isDown then return end
    if sym == Input.KEY_esc then
        requestExit()
    elseif sym == Input.KEY_f then
        state.fog = not state.fog
        applyFog()
    elseif sym == Input.KEY_h then
        state.help = not state.help
    elseif sym == Input.KEY_c then
        playSample(state.chime, 1, 0.8, 0)
    end
end

function mouseEvent(posX, posY, isDown, isUp, button)
    if isDown then
        state.dragging = true
        state.lastMouseX, state.lastMouseY = posX, posY
        return
    end
    if isUp then
        state.dragging = false
        return
    end
    if state.dragging and state.lastMouseX then
        state.yaw = state.yaw - (posX - state.lastMouseX) * MOUSE_SPEED
        state.pitch = math.max(-1.4, math.min(1.4, state.pitch - (posY - state.lastMouseY) * MOUSE_SPEED))
        state.lastMouseX, state.lastMouseY = posX, posY
    end
end
