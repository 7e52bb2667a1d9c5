-- Helpers for sound scripts.
Audio = {}

-- A linear gain from decibels.
function Audio.dbToGain(db) return 10 ^ (db / 20) end
