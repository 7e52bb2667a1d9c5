-- Key symbols, modifier bits, mouse buttons and the default axes and
-- buttons, as keyEvent, mouseEvent and getInputAxis see them.
Input = {}

-- Letters and digits are their characters: Input.KEY_a == 97, Input.KEY_0 == 48.
for c = string.byte("a"), string.byte("z") do Input["KEY_" .. string.char(c)] = c end
for c = string.byte("0"), string.byte("9") do Input["KEY_" .. string.char(c)] = c end

Input.KEY_backspace = 8
Input.KEY_tab = 9
Input.KEY_return = 13
Input.KEY_pause = 19
Input.KEY_esc = 27
Input.KEY_space = 32
Input.KEY_plus = 43
Input.KEY_minus = 45
Input.KEY_period = 46
Input.KEY_backquote = 96
Input.KEY_delete = 127
for i = 0, 9 do Input["KEY_KP_" .. i] = 256 + i end
Input.KEY_KP_period = 266
Input.KEY_KP_divide = 267
Input.KEY_KP_multiply = 268
Input.KEY_KP_minus = 269
Input.KEY_KP_plus = 270
Input.KEY_KP_enter = 271
Input.KEY_up = 273
Input.KEY_down = 274
Input.KEY_right = 275
Input.KEY_left = 276
Input.KEY_insert = 277
Input.KEY_home = 278
Input.KEY_end = 279
Input.KEY_pageup = 280
Input.KEY_pagedown = 281
for i = 1, 15 do Input["KEY_F" .. i] = 281 + i end
Input.KEY_rshift = 303
Input.KEY_lshift = 304
Input.KEY_rctrl = 305
Input.KEY_lctrl = 306
Input.KEY_ralt = 307
Input.KEY_lalt = 308

Input.MOD_LSHIFT = 0x0001
Input.MOD_RSHIFT = 0x0002
Input.MOD_LCTRL = 0x0040
Input.MOD_RCTRL = 0x0080
Input.MOD_LALT = 0x0100
Input.MOD_RALT = 0x0200
Input.MOD_SHIFT = 0x0003
Input.MOD_CTRL = 0x00C0
Input.MOD_ALT = 0x0300

Input.MOUSE_BUTTON_LEFT = 1
Input.MOUSE_BUTTON_MIDDLE = 2
Input.MOUSE_BUTTON_RIGHT = 3
Input.MOUSE_BUTTON_WHEEL_UP = 4
Input.MOUSE_BUTTON_WHEEL_DOWN = 5

Input.AXIS_X = 0
Input.AXIS_Y = 1
Input.AXIS_X2 = 2
Input.AXIS_Y2 = 3

-- True when a modifier word holds any of the given bits.
function Input.isModifierDown(modifier, bits)
    return bitAND(modifier, bits) ~= 0
end
