-- Ardour's headless session host (ardour7-lua) with the VST3 module; driven by ardour-session.sh.
--
--   ardour7-lua ardour-session.lua create FOLDER NAME   new session, track, Velloran, "Hello Planet!", save
--   ardour7-lua ardour-session.lua reopen FOLDER NAME   the saved session loaded again, values read back
--
-- Values are read through Ardour's own views of the plug-in: the automation control of each
-- parameter and the parameter as Ardour's VST3 host holds it (in Ardour 7 both come from the
-- host's copy of the plug-in's values), and the value each control writes into the saved session,
-- which is the control's own value: Ardour keeps it in step only when the plug-in tells it of a
-- change. Ardour gives VST3 parameters as normalised values, 0 to 1.
-- The last line is "phase MODE: ok" or "phase MODE: N failure(s)"; the shell script reads it.

local mode, folder, name = arg[1], arg[2], arg[3]

local failures = 0

local function fail (message)
    print ("  FAILED: " .. message)
    failures = failures + 1
end

local function pass (message)
    print ("  ok: " .. message)
end

-- Parameter index in Ardour's list (the program-list parameter is not in it), label, and the
-- normalised value of factory program 3 ("Hello Planet!", 60 people) and program 0 ("Many Monks").
local checked = {
    { index = 0,  label = "Population",     program3 = 1.0,                program0 = 0.8333333134651184 },
    { index = 2,  label = "Output Wet",     program3 = 0.449999988079071,  program0 = 0.46484375 },
    { index = 16, label = "P0_Pitch Shift", program3 = 0.5127118825912476, program0 = 0.7773972749710083 },
}

-- Values travel as 32-bit floats; this is well under one step of a float near 1.
local tolerance = 1.0e-6

local function near (a, b)
    return math.abs (a - b) <= tolerance
end

local function control_of (insert, index)
    local parameter = Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, index)
    return insert:to_automatable ():automation_control (parameter, false)
end

-- Both of Ardour's readings of every checked parameter equal program 3's values.
local function holds_program3 (proc)
    local insert = proc:to_insert ()

    for _, p in ipairs (checked) do
        local control = control_of (insert, p.index)
        if control:isnil () then return false end
        if not near (control:get_value (), p.program3) then return false end
        if not near (ARDOUR.LuaAPI.get_processor_param (proc, p.index), p.program3) then return false end
    end

    return true
end

-- Lets the engine run (the dummy backend processes blocks meanwhile) until Ardour's view holds
-- program 3, or the wait ends; a plug-in that never tells its host stays on the old values.
local function wait_for_program3 (proc, seconds)
    local step = 0.1
    for _ = 1, math.floor (seconds / step) do
        if holds_program3 (proc) then return end
        sleep (step)
    end
end

local function check_values (proc, when)
    local insert = proc:to_insert ()
    local plugin = insert:plugin (0)

    for _, p in ipairs (checked) do
        local label = plugin:parameter_label (p.index)
        if label ~= p.label then
            fail (string.format ("%s: parameter %d is \"%s\", expected \"%s\"", when, p.index, label, p.label))
        end

        local readings = {
            { "control", control_of (insert, p.index):get_value () },
            { "plug-in", ARDOUR.LuaAPI.get_processor_param (proc, p.index) },
        }

        for _, reading in ipairs (readings) do
            local what = string.format ("%s: %s %s %.9f", when, p.label, reading[1], reading[2])
            if near (reading[2], p.program3) then
                pass (what .. " (program 3)")
            elseif near (reading[2], p.program0) then
                fail (what .. " is program 0's value, expected program 3's " .. string.format ("%.9f", p.program3))
            else
                fail (what .. ", expected program 3's " .. string.format ("%.9f", p.program3))
            end
        end
    end
end

-- The saved session file's values of Velloran's automation controls, by parameter index: what
-- Ardour restores and automates from, so they must be what the plug-in holds.
local function saved_controls ()
    local file = io.open (folder .. "/" .. name .. ".ardour", "r")
    if file == nil then return nil end

    local values = {}
    local inside = false
    for line in file:lines () do
        if line:find ("<Processor ", 1, true) and line:find ('name="Velloran"', 1, true) then
            inside = true
        elseif inside and line:find ("</Processor>", 1, true) then
            inside = false
        elseif inside then
            local value, index = line:match ('<Controllable name="[^"]*" id="%d+" flags="[^"]*" value="([^"]*)" parameter="(%d+)"')
            if value ~= nil then values[tonumber (index)] = tonumber (value) end
        end
    end
    file:close ()
    return values
end

local function save_and_check (proc, when)
    if Session:save_state ("", false, false, false, false, false) ~= 0 then
        fail (when .. ": save_state")
        return
    end

    local saved = saved_controls ()
    if saved == nil then
        fail (when .. ": no session file")
        return
    end

    for _, p in ipairs (checked) do
        local value = saved[p.index]
        if value == nil then
            fail (string.format ("%s: the file has no %s", when, p.label))
        elseif near (value, p.program3) then
            pass (string.format ("%s: file holds %s %.9f (program 3)", when, p.label, value))
        else
            fail (string.format ("%s: file holds %s %.9f, expected program 3's %.9f", when, p.label, value, p.program3))
        end
    end

    -- Every parameter, not only the three above: the file against what Ardour reads from the plug-in.
    local insert = proc:to_insert ()
    local plugin = insert:plugin (0)
    local differing, shown = 0, 0
    for index = 0, plugin:parameter_count () - 1 do
        local live = control_of (insert, index):get_value ()
        local value = saved[index]
        if value == nil or not near (value, live) then
            differing = differing + 1
            if shown < 5 then
                shown = shown + 1
                print (string.format ("    %s: file %s, plug-in %.9f", plugin:parameter_label (index), tostring (value), live))
            end
        end
    end

    if differing == 0 then
        pass (string.format ("%s: all %d saved values equal the plug-in's", when, plugin:parameter_count ()))
    else
        fail (string.format ("%s: %d of %d saved values differ from the plug-in's", when, differing, plugin:parameter_count ()))
    end
end

local function find_velloran (route)
    local i = 0
    while true do
        local proc = route:nth_plugin (i)
        if proc:isnil () then return nil end
        local insert = proc:to_insert ()
        if not insert:isnil () and insert:plugin (0):name () == "Velloran" then return proc end
        i = i + 1
    end
end

local function create ()
    if create_session (folder, name, 48000) == nil then
        fail ("create_session " .. folder)
        return
    end

    local info = nil
    for p in ARDOUR.LuaAPI.list_plugins ():iter () do
        if p.type == ARDOUR.PluginType.VST3 and p.name == "Velloran" then info = p end
    end
    if info == nil then
        fail ("Ardour's plug-in list has no VST3 \"Velloran\"")
        return
    end
    pass ("Ardour lists VST3 \"Velloran\" " .. info.unique_id)

    local tracks = Session:new_audio_track (2, 2, nil, 1, "Voice", ARDOUR.PresentationInfo.max_order,
                                            ARDOUR.TrackMode.Normal, true)
    local route = tracks:front ()

    local proc = ARDOUR.LuaAPI.new_plugin (Session, "Velloran", ARDOUR.PluginType.VST3, "")
    if proc:isnil () then
        fail ("Ardour could not instantiate the VST3 module")
        return
    end
    route:add_processor_by_index (proc, 0, nil, true)

    local plugin = proc:to_insert ():plugin (0)
    print ("  " .. plugin:parameter_count () .. " parameters in Ardour's list")

    -- The expected values are normalised; Population 1.0 is 60 people only on a 0 to 1 range.
    local _, described = plugin:get_parameter_descriptor (0, ARDOUR.ParameterDescriptor ())
    local range = described[2]
    if range.lower == 0 and range.upper == 1 then
        pass ("Population's range in Ardour is 0 to 1 (normalised)")
    else
        fail (string.format ("Population's range in Ardour is %g to %g, not normalised", range.lower, range.upper))
    end

    -- Ardour hands a newly inserted plug-in its controls' values with the first blocks it
    -- processes; a program change before those have gone through would be undone by them, as it
    -- would be in any host. A user changes the program later: let the engine run first.
    sleep (1)

    -- Ardour lists the module's program list among its presets; loading one is a program change.
    local preset = plugin:preset_by_label ("Hello Planet!")
    if preset == nil or not preset.valid then
        fail ("no preset \"Hello Planet!\" in Ardour's preset list")
        return
    end
    pass ("preset \"" .. preset.label .. "\" " .. preset.uri)

    if not plugin:load_preset (preset) then
        fail ("Ardour could not load the preset")
        return
    end

    wait_for_program3 (proc, 5)
    sleep (0.5)
    check_values (proc, "after the program change")

    save_and_check (proc, "saved")
end

local function reopen ()
    if load_session (folder, name) == nil then
        fail ("load_session " .. folder)
        return
    end

    local route = Session:route_by_name ("Voice")
    if route:isnil () then
        fail ("the reopened session has no track \"Voice\"")
        return
    end

    local proc = find_velloran (route)
    if proc == nil then
        fail ("the reopened track has no Velloran")
        return
    end

    check_values (proc, "reopened")

    sleep (1)
    check_values (proc, "reopened, engine run 1 s")
    save_and_check (proc, "saved again")

    local last = proc:to_insert ():plugin (0):last_preset ()
    print (string.format ("  Ardour's last preset: \"%s\" %s", last.label, last.uri))
end

if mode == "create" then
    create ()
elseif mode == "reopen" then
    reopen ()
else
    fail ("unknown mode " .. tostring (mode))
end

if failures == 0 then
    print ("phase " .. tostring (mode) .. ": ok")
else
    print ("phase " .. tostring (mode) .. ": " .. failures .. " failure(s)")
end
