-- Helpers for scene scripts.
Scenegraph = {}

-- Degrees to radians and back, for rotations given in degrees.
function Scenegraph.toRadians(degrees) return degrees * math.pi / 180 end
function Scenegraph.toDegrees(radians) return radians * 180 / math.pi end
