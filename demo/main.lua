-- The demo game's startup script.
function init()
    print("Demo game started")
end

function update(dt)
end

function draw()
end
