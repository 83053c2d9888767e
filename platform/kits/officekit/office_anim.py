# The slide timeline of the automation model over LibreOffice's animation nodes, and the
# animation point file written from the same nodes when a presentation is opened.
#
# Objects and the members mapped (indexes from 1):
#   Slide         TimeLine
#   TimeLine      MainSequence, InteractiveSequences
#   Sequences     Count, Item(i)          (the interactive sequences)
#   Sequence      Count, Item(i)
#   Effect        Shape, EffectType (get/put), Exit (get/put), Index, Paragraph, TextRangeStart,
#                 TextRangeLength, DisplayName, Timing, EffectParameters, EffectInformation,
#                 Behaviors
#   Timing        Duration, TriggerType, TriggerDelayTime, TriggerShape, RepeatCount,
#                 RepeatDuration, Speed, Accelerate, Decelerate, AutoReverse, SmoothStart,
#                 SmoothEnd, RewindAtEnd, Restart
#   EffectParameters Direction, Amount, Size, Relative
#   EffectInformation AfterEffect, AnimateBackground, AnimateTextInReverse, BuildByLevelEffect,
#                 TextUnitEffect
#   Behaviors     Count, Item(i)
#   Behavior      Type, Additive, Accumulate, Timing, MotionEffect, ColorEffect, ScaleEffect,
#                 RotationEffect, PropertyEffect, CommandEffect, FilterEffect, SetEffect
#   MotionEffect  Path; ColorEffect From, To, By; ScaleEffect and RotationEffect From, To, By
#                 (and X, Y of scales); PropertyEffect Property, From, To, Points (Count);
#                 CommandEffect Type, Command; FilterEffect Type, Subtype, Reveal;
#                 SetEffect Property, To
# Effect types: the office's preset names mapped to the program's numbers where one matches
# (entrances and exits by the same number, Exit telling them apart), 0 (custom) otherwise.
import os

import uno

ENTRANCE_EXIT = {
    "appear": 1, "disappear": 1, "fly-in": 2, "fly-out": 2, "venetian-blinds": 3, "box": 4,
    "checkerboard": 5, "circle": 6, "crawl-in": 7, "crawl-out": 7, "diamond": 8,
    "dissolve-in": 9, "dissolve": 9, "fade-in": 10, "fade-out": 10, "flash-once": 11,
    "peek-in": 12, "peek-out": 12, "plus": 13, "random-bars": 14, "spiral-in": 15,
    "spiral-out": 15, "split": 16, "stretchy": 17, "diagonal-squares": 18, "swivel": 19,
    "wedge": 20, "wheel": 21, "wipe": 22, "zoom": 23, "random": 24, "boomerang": 25,
    "bounce": 26, "colored-lettering": 27, "movie-credits": 28, "ease-in": 29, "ease-out": 29,
    "float": 30, "turn-and-grow": 31, "light-speed": 32,
}
EMPHASIS = {
    "fill-color": 54, "font": 55, "font-color": 56, "font-size": 57, "font-style": 58,
    "grow-and-shrink": 59, "line-color": 60, "spin": 61, "transparency": 62,
    "bold-flash": 63, "blast": 64,
}
DIRECTIONS = {"from-top": 1, "from-right": 2, "from-bottom": 3, "from-left": 4,
              "to-top": 1, "to-right": 2, "to-bottom": 3, "to-left": 4}
PROPERTIES = {"x": 1, "y": 2, "width": 3, "height": 4, "opacity": 5, "rotate": 6,
              "visibility": 8, "charcolor": 101, "fillcolor": 1005, "linecolor": 1009}
POINT_FILE = "orvpoint.txt"
# The office's transition filters (type, subtype names) as the program's filter effects:
# type, and the subtype going forward and going back (the office's Direction false).
FILTERS = {
    ("FADE", None): (8, 0, 0),
    ("DISSOLVE", None): (7, 0, 0),
    ("BARWIPE", "LEFTTORIGHT"): (18, 23, 24),
    ("BARWIPE", "TOPTOBOTTOM"): (18, 26, 25),
    ("BLINDSWIPE", "VERTICAL"): (2, 6, 6),
    ("BLINDSWIPE", "HORIZONTAL"): (2, 5, 5),
    ("BARNDOORWIPE", "VERTICAL"): (1, 2, 1),
    ("BARNDOORWIPE", "HORIZONTAL"): (1, 4, 3),
    ("CHECKERBOARDWIPE", "ACROSS"): (4, 9, 9),
    ("CHECKERBOARDWIPE", "DOWN"): (4, 25, 25),
    ("IRISWIPE", "RECTANGLE"): (3, 8, 7),
    ("IRISWIPE", "DIAMOND"): (6, 8, 7),
    ("ELLIPSEWIPE", "CIRCLE"): (5, 8, 7),
    ("FOURBOXWIPE", "CORNERSOUT"): (11, 8, 7),
    ("FOURBOXWIPE", "CORNERSIN"): (11, 7, 8),
    ("RANDOMBARWIPE", "VERTICAL"): (12, 6, 6),
    ("RANDOMBARWIPE", "HORIZONTAL"): (12, 5, 5),
    ("SLIDEWIPE", "FROMLEFT"): (13, 10, 10),
    ("SLIDEWIPE", "FROMRIGHT"): (13, 11, 11),
    ("SLIDEWIPE", "FROMTOP"): (13, 12, 12),
    ("SLIDEWIPE", "FROMBOTTOM"): (13, 13, 13),
    ("FANWIPE", "CENTERTOP"): (16, 0, 0),
    ("PINWHEELWIPE", "ONEBLADE"): (17, 18, 18),
    ("PINWHEELWIPE", "TWOBLADEVERTICAL"): (17, 19, 19),
    ("PINWHEELWIPE", "THREEBLADE"): (17, 20, 20),
    ("PINWHEELWIPE", "FOURBLADE"): (17, 21, 21),
    ("PINWHEELWIPE", "EIGHTBLADE"): (17, 22, 22),
}


def _const(name):
    return uno.getConstantByName("com.sun.star.animations." + name)


def _user_data(node):
    out = {}
    for nv in getattr(node, "UserData", ()) or ():
        out[nv.Name] = nv.Value
    return out


def _seconds(value):
    return float(value) if isinstance(value, (int, float)) and not isinstance(value, bool) else 0.0


def _filter(node):
    """The program's (type, forward subtype, backward subtype) of a transition filter node;
    zeros for a filter it has no effect like."""
    kind = getattr(node, "Transition", 0) or 0
    subtype = getattr(node, "Subtype", 0) or 0
    for (kind_name, subtype_name), numbers in FILTERS.items():
        if kind == _const("TransitionType." + kind_name) and (
                subtype_name is None or subtype == _const("TransitionSubType." + subtype_name)):
            return numbers
    return (0, 0, 0)


def _is_container(node):
    return node.Type in (_const("AnimationNodeType.PAR"), _const("AnimationNodeType.SEQ"),
                              _const("AnimationNodeType.ITERATE"))


def _children(node):
    if not hasattr(node, "createEnumeration"):
        return []
    out = []
    it = node.createEnumeration()
    while it.hasMoreElements():
        out.append(it.nextElement())
    return out


def _leaves(node):
    out = []
    for child in _children(node):
        if _is_container(child):
            out.extend(_leaves(child))
        elif child.Type != _const("AnimationNodeType.AUDIO"):
            out.append(child)
    return out


def _target_shape(node):
    target = getattr(node, "Target", None)
    if target is not None and hasattr(target, "Shape"):  # a paragraph of a shape
        return target.Shape
    return target


class Behavior:
    def __init__(self, node):
        self.node = node
        kind = node.Type
        self.attribute = (getattr(node, "AttributeName", "") or "").replace("-", "").lower()
        if kind == _const("AnimationNodeType.ANIMATEMOTION"):
            self.type = 1
        elif kind == _const("AnimationNodeType.ANIMATECOLOR"):
            self.type = 2
        elif kind == _const("AnimationNodeType.ANIMATETRANSFORM"):
            rotate = node.TransformType == _const("AnimationTransformType.ROTATE")
            self.type = 4 if rotate else 3
        elif kind == _const("AnimationNodeType.SET"):
            self.type = 8
        elif kind == _const("AnimationNodeType.TRANSITIONFILTER"):
            self.type = 7
        elif kind == _const("AnimationNodeType.COMMAND"):
            self.type = 6
        elif self.attribute in ("fillcolor", "linecolor", "charcolor", "color"):
            self.type = 2
        else:
            self.type = 5

    def begin(self):
        return _seconds(self.node.Begin)

    def duration(self):
        return _seconds(self.node.Duration)

    def points(self):
        values = tuple(getattr(self.node, "Values", ()) or ())
        times = tuple(getattr(self.node, "KeyTimes", ()) or ())
        return list(zip(times, values))


class Effect:
    def __init__(self, node, index, trigger_shape=None):
        data = _user_data(node)
        self.node = node
        self.index = index
        self.preset = data.get("preset-id", "") or ""
        self.preset_class = int(data.get("preset-class", 0) or 0)
        self.sub_type = data.get("preset-sub-type", "") or ""
        self.node_type = int(data.get("node-type", 0) or 0)
        self.trigger_shape = trigger_shape
        self.behaviors = [Behavior(n) for n in _leaves(node)]
        self.shape = None
        self.paragraph = 0
        for n in _leaves(node):
            target = getattr(n, "Target", None)
            if target is not None:
                self.shape = _target_shape(n)
                if hasattr(target, "Paragraph"):
                    self.paragraph = target.Paragraph + 1
                break
        name = self.preset.split("-", 2)[-1] if self.preset.startswith("ooo-") else ""
        if self.preset.startswith("ooo-entrance-") or self.preset.startswith("ooo-exit-"):
            self.type = ENTRANCE_EXIT.get(name, 0)
        elif self.preset.startswith("ooo-emphasis-"):
            self.type = EMPHASIS.get(name, 0)
        else:
            self.type = 0
        self.exit = self.preset_class == 2
        self.written_type = None
        self.written_exit = None

    def duration(self):
        return max([b.begin() + b.duration() for b in self.behaviors] or [0.0])


def _effects(node, trigger_shape=None):
    out = []
    for child in _children(node):
        if not _is_container(child):
            continue
        data = _user_data(child)
        if int(data.get("node-type", 0) or 0) in (1, 2, 3) or "preset-id" in data:
            out.append(Effect(child, len(out) + 1, trigger_shape))
        else:
            out.extend(_effects(child, trigger_shape))
    for i, e in enumerate(out):
        e.index = i + 1
    return out


def slide_timeline(page):
    """The main sequence's effects and each interactive sequence's effects of a slide."""
    main, interactive = [], []
    root = page.getAnimationNode() if hasattr(page, "getAnimationNode") else None
    for seq in _children(root) if root is not None else []:
        kind = int(_user_data(seq).get("node-type", 0) or 0)
        if kind == 4:
            main = _effects(seq)
        elif kind == 6:
            begin = getattr(seq, "Begin", None)
            trigger = getattr(begin, "Source", None)
            interactive.append(_effects(seq, trigger))
    return main, interactive


def _value_line(value):
    """The point file's type name and value line for an office value."""
    if isinstance(value, bool):
        return "Boolean", "1" if value else "0"
    if isinstance(value, int):
        return "Long", str(value)
    if isinstance(value, float):
        return "Double", repr(value)
    text = str(getattr(value, "value", value) if value is not None else "")
    return "String", text.replace("\r", " ").replace("\n", " ")


def _rgb(color):
    color = int(color or 0) & 0xFFFFFF
    return (color >> 16) | (color & 0xFF00) | ((color & 0xFF) << 16)


def _write_effects(lines, effects):
    for e in effects:
        lines += ["Begin Effect", str(e.index)]
        for k, b in enumerate(e.behaviors):
            lines += ["Begin Behavior", str(k + 1)]
            if b.type == 2:
                lines.append("Begin Color")
                for name in ("By", "From", "To"):
                    value = getattr(b.node, name, None)
                    rgb = _rgb(value) if isinstance(value, int) and not isinstance(value, bool) else 0
                    lines += [str(rgb), "1", "-2"]
            if b.type == 5:
                formula = getattr(b.node, "Formula", "") or ""
                for p, (time, value) in enumerate(b.points()):
                    type_name, text = _value_line(value)
                    lines += ["Begin Point", str(p + 1), formula, repr(float(time)), type_name, text,
                              "End Point"]
            lines.append("End Behavior")
        lines.append("End Effect")


def write_point_file(doc, folder):
    """Writes every slide's sections into the point file of `folder` (the caller's temporary
    folder); failures leave no file, as a missing add-in would."""
    folder = folder or os.environ.get("TMPDIR") or "/tmp"
    path = os.path.join(os.path.abspath(folder), POINT_FILE)
    lines = []
    pages = doc.getDrawPages()
    for i in range(pages.getCount()):
        main, interactive = slide_timeline(pages.getByIndex(i))
        lines += ["Begin Slide", str(i + 1), "Begin MainSequence"]
        _write_effects(lines, main)
        for n, effects in enumerate(interactive):
            lines += ["Begin InteractiveSequence", str(n + 1)]
            _write_effects(lines, effects)
            lines.append("End InteractiveSequence")
        lines.append("End Slide")
    data = "".join(line + "\r\n" for line in lines).encode("latin-1", "replace")
    with open(path + ".part", "wb") as out:
        out.write(data)
    os.replace(path + ".part", path)


def _i4(v):
    return {"t": "i4", "v": int(v)}


def _r4(v):
    return {"t": "r4", "v": float(v)}


def _value(v):
    if v is None:
        return {"t": "empty"}
    if isinstance(v, bool):
        return {"t": "bool", "v": -1 if v else 0}
    if isinstance(v, int):
        return _i4(v)
    if isinstance(v, float):
        return _r4(v)
    return {"t": "bstr", "v": str(getattr(v, "value", v))}


class AnimationMembers:
    """Members of the timeline's objects, mixed into the helper's object model."""

    def m_slide_TimeLine(self, page, how, args):
        return self.add("timeline", slide_timeline(page))

    def m_timeline_MainSequence(self, t, how, args):
        return self.add("sequence", t[0])

    def m_timeline_InteractiveSequences(self, t, how, args):
        return self.add("sequences", t[1])

    def m_sequences_Count(self, s, how, args):
        return _i4(len(s))

    def m_sequences_Item(self, s, how, args):
        return self.add("sequence", s[self.index(args, len(s))])

    def m_sequence_Count(self, s, how, args):
        return _i4(len(s))

    def m_sequence_Item(self, s, how, args):
        return self.add("effect", s[self.index(args, len(s))])

    # Effect
    def m_effect_Shape(self, e, how, args):
        if e.shape is None:
            raise Fail("no shape")
        return self.add("shape", e.shape)

    def m_effect_EffectType(self, e, how, args):
        if how == "p":
            e.written_type = int(args[0]["v"]) if args else None
            return {"t": "empty"}
        return _i4(e.written_type if e.written_type is not None else e.type)

    def m_effect_Exit(self, e, how, args):
        if how == "p":
            e.written_exit = bool(args and args[0]["v"])
            return {"t": "empty"}
        return _i4(-1 if (e.written_exit if e.written_exit is not None else e.exit) else 0)

    def m_effect_Index(self, e, how, args):
        return _i4(e.index)

    def m_effect_Paragraph(self, e, how, args):
        return _i4(e.paragraph)

    def m_effect_TextRangeStart(self, e, how, args):
        return _i4(0)

    def m_effect_TextRangeLength(self, e, how, args):
        return _i4(0)

    def m_effect_DisplayName(self, e, how, args):
        return {"t": "bstr", "v": e.preset}

    def m_effect_Timing(self, e, how, args):
        trigger = {1: 1, 2: 2, 3: 3}.get(e.node_type, 1)
        if e.trigger_shape is not None:
            trigger = 4
        return self.add("timing", {"node": e.node, "duration": e.duration(), "delay": _seconds(e.node.Begin),
                                   "trigger": trigger, "shape": e.trigger_shape})

    def m_effect_EffectParameters(self, e, how, args):
        return self.add("effectparameters", e)

    def m_effect_EffectInformation(self, e, how, args):
        return self.add("effectinformation", e)

    def m_effect_Behaviors(self, e, how, args):
        return self.add("behaviors", e.behaviors)

    def m_effectparameters_Direction(self, e, how, args):
        return _i4(DIRECTIONS.get(e.sub_type, 0))

    def m_effectparameters_Amount(self, e, how, args):
        return _r4(0)

    def m_effectparameters_Size(self, e, how, args):
        return _r4(0)

    def m_effectparameters_Relative(self, e, how, args):
        return _i4(0)

    def m_effectinformation_AfterEffect(self, e, how, args):
        return _i4(0)

    def m_effectinformation_AnimateBackground(self, e, how, args):
        return _i4(0)

    def m_effectinformation_AnimateTextInReverse(self, e, how, args):
        return _i4(0)

    def m_effectinformation_BuildByLevelEffect(self, e, how, args):
        return _i4(0)

    def m_effectinformation_TextUnitEffect(self, e, how, args):
        return _i4(0)

    # Timing of an effect or a behaviour
    def m_timing_Duration(self, t, how, args):
        return _r4(t["duration"])

    def m_timing_TriggerType(self, t, how, args):
        return _i4(t["trigger"])

    def m_timing_TriggerDelayTime(self, t, how, args):
        return _r4(t["delay"])

    def m_timing_TriggerShape(self, t, how, args):
        if t["shape"] is None:
            raise Fail("no trigger")
        return self.add("shape", t["shape"])

    def m_timing_RepeatCount(self, t, how, args):
        count = getattr(t["node"], "RepeatCount", None)
        if count is None:  # not given: one pass
            return _i4(1)
        return _i4(int(count) if isinstance(count, (int, float)) and not isinstance(count, bool) else 0)

    def m_timing_RepeatDuration(self, t, how, args):
        return _r4(_seconds(getattr(t["node"], "RepeatDuration", None)))

    def m_timing_Speed(self, t, how, args):
        return _r4(1.0)

    def m_timing_Accelerate(self, t, how, args):
        return _r4(getattr(t["node"], "Acceleration", 0.0) or 0.0)

    def m_timing_Decelerate(self, t, how, args):
        return _r4(getattr(t["node"], "Decelerate", 0.0) or 0.0)

    def m_timing_AutoReverse(self, t, how, args):
        return _i4(-1 if getattr(t["node"], "AutoReverse", False) else 0)

    def m_timing_SmoothStart(self, t, how, args):
        return _i4(0)

    def m_timing_SmoothEnd(self, t, how, args):
        return _i4(0)

    def m_timing_RewindAtEnd(self, t, how, args):
        return _i4(0)

    def m_timing_Restart(self, t, how, args):
        return _i4(int(getattr(t["node"], "Restart", 0) or 0))

    # Behaviours
    def m_behaviors_Count(self, b, how, args):
        return _i4(len(b))

    def m_behaviors_Item(self, b, how, args):
        return self.add("behavior", b[self.index(args, len(b))])

    def m_behavior_Type(self, b, how, args):
        return _i4(b.type)

    def m_behavior_Additive(self, b, how, args):
        # The office's "sum" adds to the base value.
        return _i4(2 if getattr(b.node, "Additive", 0) == 1 else 1)

    def m_behavior_Accumulate(self, b, how, args):
        return _i4(2 if getattr(b.node, "Accumulate", False) else 1)

    def m_behavior_Timing(self, b, how, args):
        return self.add("timing", {"node": b.node, "duration": b.duration(), "delay": b.begin(),
                                   "trigger": 2, "shape": None})

    def _anim_part(self, b, kind, wanted):
        if b.type not in wanted:
            raise Fail("not this behaviour")
        return self.add(kind, b)

    def m_behavior_MotionEffect(self, b, how, args):
        return self._anim_part(b, "motioneffect", (1,))

    def m_behavior_ColorEffect(self, b, how, args):
        return self._anim_part(b, "coloreffect", (2,))

    def m_behavior_ScaleEffect(self, b, how, args):
        return self._anim_part(b, "scaleeffect", (3,))

    def m_behavior_RotationEffect(self, b, how, args):
        return self._anim_part(b, "rotationeffect", (4,))

    def m_behavior_PropertyEffect(self, b, how, args):
        return self._anim_part(b, "propertyeffect", (5,))

    def m_behavior_CommandEffect(self, b, how, args):
        return self._anim_part(b, "commandeffect", (6,))

    def m_behavior_FilterEffect(self, b, how, args):
        return self._anim_part(b, "filtereffect", (7,))

    def m_behavior_SetEffect(self, b, how, args):
        return self._anim_part(b, "seteffect", (8,))

    def m_motioneffect_Path(self, b, how, args):
        path = getattr(b.node, "Path", "")
        return {"t": "bstr", "v": str(path) if isinstance(path, str) else ""}

    def _anim_color(self, b, name):
        value = getattr(b.node, name, None)
        if not isinstance(value, int) or isinstance(value, bool):
            raise Fail("no colour")
        return self.add("colorformat", value)

    def m_coloreffect_From(self, b, how, args):
        return self._anim_color(b, "From")

    def m_coloreffect_To(self, b, how, args):
        return self._anim_color(b, "To")

    def m_coloreffect_By(self, b, how, args):
        return self._anim_color(b, "By")

    def _anim_pair(self, b, name, first):
        value = getattr(b.node, name, None)
        if hasattr(value, "First"):
            value = value.First if first else value.Second
        if not isinstance(value, (int, float)) or isinstance(value, bool):
            return _r4(0)
        return _r4(float(value) * (100.0 if b.type == 3 else 1.0))

    def m_scaleeffect_FromX(self, b, how, args):
        return self._anim_pair(b, "From", True)

    def m_scaleeffect_FromY(self, b, how, args):
        return self._anim_pair(b, "From", False)

    def m_scaleeffect_ToX(self, b, how, args):
        return self._anim_pair(b, "To", True)

    def m_scaleeffect_ToY(self, b, how, args):
        return self._anim_pair(b, "To", False)

    def m_scaleeffect_ByX(self, b, how, args):
        return self._anim_pair(b, "By", True)

    def m_scaleeffect_ByY(self, b, how, args):
        return self._anim_pair(b, "By", False)

    def m_rotationeffect_From(self, b, how, args):
        return self._anim_pair(b, "From", True)

    def m_rotationeffect_To(self, b, how, args):
        return self._anim_pair(b, "To", True)

    def m_rotationeffect_By(self, b, how, args):
        return self._anim_pair(b, "By", True)

    def m_propertyeffect_Property(self, b, how, args):
        return _i4(PROPERTIES.get(b.attribute, 0))

    def m_propertyeffect_From(self, b, how, args):
        return _value(getattr(b.node, "From", None))

    def m_propertyeffect_To(self, b, how, args):
        return _value(getattr(b.node, "To", None))

    def m_propertyeffect_Points(self, b, how, args):
        return self.add("points", b.points())

    def m_points_Count(self, p, how, args):
        return _i4(len(p))

    def m_commandeffect_Type(self, b, how, args):
        return _i4(getattr(b.node, "Command", 0) or 0)

    def m_commandeffect_Command(self, b, how, args):
        return {"t": "bstr", "v": str(getattr(b.node, "Parameter", "") or "")}

    def m_filtereffect_Type(self, b, how, args):
        return _i4(_filter(b.node)[0])

    def m_filtereffect_Subtype(self, b, how, args):
        filtered = _filter(b.node)
        return _i4(filtered[1] if getattr(b.node, "Direction", True) else filtered[2])

    def m_filtereffect_Reveal(self, b, how, args):
        return _i4(-1 if getattr(b.node, "Mode", True) else 0)

    def m_seteffect_Property(self, b, how, args):
        return _i4(PROPERTIES.get(b.attribute, 0))

    def m_seteffect_To(self, b, how, args):
        return _value(getattr(b.node, "To", None))


class Fail(Exception):
    pass
