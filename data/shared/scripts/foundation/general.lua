-- Small helpers every game script may use.

-- Clamps a value into [low, high].
function clamp(value, low, high)
    if value < low then return low end
    if value > high then return high end
    return value
end

-- Linear interpolation between a and b.
function lerp(a, b, t) return a + (b - a) * t end

-- A shallow copy of a table.
function copyTable(t)
    local copy = {}
    for k, v in pairs(t) do copy[k] = v end
    return copy
end
