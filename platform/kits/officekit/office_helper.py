#!/usr/bin/python3
# Drives LibreOffice Impress for the automation stand-in: one JSON request a line on stdin,
# one JSON answer a line on stdout. Starts soffice headless on the private profile given as
# the first argument and ends it by its process id on "quit" or end of input.
#
# Objects and the members mapped (any letter case; lengths in points, indexes from 1):
#   Application   Presentations, ActivePresentation, Visible (get/put), Version, Quit()
#   Presentations Count, Item(i), Open(FileName, ReadOnly, Untitled, WithWindow)
#   Presentation  FullName, Name, Slides, PageSetup, Close(), SaveAs(FileName) (format from the
#                 extension)
#   PageSetup     FirstSlideNumber (Impress numbers slides from 1)
#   Design        (a slide's) Name, Index, HasTitleMaster (0), SlideMaster (Width, Height)
#   Slides        Count, Item(i), Range(i)
#   Slide         Shapes, SlideIndex, SlideID, Name, TimeLine (its objects in office_anim.py)
#                 Hyperlinks (Count, Item: Address, Parent = action setting, whose Parent is
#                 the text range of the link; the office's URL fields in its shapes' text)
#   Shapes        Count, Item(i)
#   Shape         Name, Id, Type, Left, Top, Width, Height, Rotation, Visible, HasTextFrame,
#                 TextFrame, PlaceholderFormat
#                 AutoShapeType (rectangles and ellipses), Fill
#   PlaceholderFormat Type
#   FillFormat    Type (1 solid, 3 gradient, 6 picture, 2 pattern; -2 none), Visible, ForeColor,
#                 Transparency
#   ColorFormat   RGB (red in the low byte), Type (1: an own colour)
#   TextFrame     HasText, TextRange, MarginLeft/Top/Right/Bottom, HorizontalAnchor,
#                 VerticalAnchor, Orientation, WordWrap, AutoSize
#   TextRange     Text, Length, Start, Count, Paragraphs/Runs/Lines/Characters(Start, Length)
#                 (-1, -1: all), BoundLeft/Top/Width/Height, Font, ParagraphFormat,
#                 IndentLevel, LanguageID. Paragraphs end in "\r", line breaks are "\v"; runs
#                 are the office's text portions; a line is a paragraph up to a line break.
#                 Date, footer and slide-number fields read as their markers (‹date/time›,
#                 ‹footer›, ‹#›).
#                 Bounds are laid out here: lines stacked by the height of their tallest
#                 font (its ascent and descent, as the office stacks lines; 1.2 ems with the
#                 shape's FontIndependentLineSpacing), characters as wide as the office's
#                 fonts draw them.
#   Font          Name, NameAscii, NameComplexScript, NameFarEast, NameOther, Size, Bold,
#                 Italic, Underline, Shadow, Emboss, Subscript, Superscript, BaselineOffset,
#                 Color, Embeddable, Embedded, AutoRotateNumbers
#   ParagraphFormat Alignment, TextDirection, SpaceBefore, SpaceAfter, SpaceWithin,
#                 LineRuleBefore/After/Within, WordWrap, BaseLineAlignment,
#                 FarEastLineBreakControl, HangingPunctuation
#   Masters       Slide Design/Master, DisplayMasterShapes, FollowMasterBackground, Background,
#                 ColorScheme, HeadersFooters; Presentation SlideMaster, Designs; Design Name,
#                 Index, SlideMaster; master Width, Height, Shapes, Background, ColorScheme
#                 (the theme's colours), HeadersFooters (Footer, Header, SlideNumber, DateAndTime:
#                 Visible, Text, UseFormat)
#   Shape, more   Line (Visible, ForeColor, Weight, DashStyle, Transparency, arrowheads), Export
#                 (PNG, WMF, EMF through the office's graphic export, a shape's metafiles placed
#                 where it stands on the slide; slides too), Nodes (Points as a vector of two
#                 floats, SegmentType; a custom shape of no preset kind, as a .pptx freeform
#                 comes in, is a freeform of its path's points), ConnectorFormat, GroupItems,
#                 Ungroup (the members as a range, the slide left as it is; its Regroup gives
#                 the group again),
#                 PictureFormat (pictures only), ScaleWidth/ScaleHeight (relative to a picture's
#                 own size: one without a resolution at 96 pixels an inch), Width/Height put,
#                 AutoShapeType of the office's own shapes, HorizontalFlip/VerticalFlip
#                 Adjustments (Count, Item: fractions of the shape's box; a rectangle's
#                 rounded corners make it a rounded rectangle, an elbow connector's middle)
#   Copy          (shapes and text ranges) the office's Windows-metafile picture of it, as the
#                 answer {"t": "wmf", "v": the file's bytes in hex}, which the caller puts on
#                 its clipboard; a text range is drawn alone, each character as it stands, in
#                 a text shape at its shape's place. As the program's copy: sized to the
#                 object's own box, the window covering that box (wmf_as_copied)
#   Shadow        Visible, Type (-2), OffsetX/Y, ForeColor, Transparency, Obscured
#   FillFormat    BackColor, GradientColorType/Style/Variant/Angle, TextureType, Parent
#   Ruler         Levels (Item: FirstMargin, LeftMargin), TabStops (Item: Type, Position)
#   Bullet        Visible, Type, Character, Font, RelativeSize, UseTextColor/Font, Style,
#                 StartValue, Number; its Font has its own Name (the face the office draws it
#                 with), Color and Size, and the Font members of its paragraph's text
# Request: {"o": object id, "n": member, "k": "g" get | "p" put | "c" call | "h" has,
#           "a": [{"t": type, "v": value, "f": a text's bytes in the caller's ANSI code page, in hex,
#           where it is not ASCII}, ...], "d": the caller's temporary folder's bytes in hex (on
#           Open)} or {"r": object id} to release, {"q": 1} to quit. File names are those bytes.
# Answer:  {"t": "i4"|"r4"|"bool"|"bstr"|"obj"|"empty", "v": value, "c": kind of an object,
#          "p": a file name's bytes in hex where it is not ASCII}
#          ("r4a": numbers apart by spaces in a string, a vector of floats)
#          or {"e": "member"} (no such member) / {"e": "fail", "m": text}.
import hashlib
import json
import math
import os
import re
import shutil
import signal
import stat
import struct
import subprocess
import sys
import threading
import time
import urllib.parse
import zlib

import uno
from com.sun.star.awt import FontDescriptor
from com.sun.star.beans import PropertyValue

from office_anim import AnimationMembers, write_point_file

PT_PER_HMM = 72.0 / 2540.0
FILTERS = {".pptx": "Impress MS PowerPoint 2007 XML", ".ppt": "MS PowerPoint 97",
           ".odp": "impress8", ".fodp": "OpenDocument Presentation Flat XML", ".pdf": "impress_pdf_Export"}
TYPES = {"com.sun.star.presentation.TitleTextShape": (14, 1),
         "com.sun.star.presentation.OutlinerShape": (14, 2),
         "com.sun.star.presentation.SubtitleShape": (14, 4),
         "com.sun.star.drawing.TextShape": (17, 0),
         "com.sun.star.drawing.GraphicObjectShape": (13, 0),
         "com.sun.star.drawing.GroupShape": (6, 0),
         "com.sun.star.drawing.LineShape": (9, 0),
         "com.sun.star.drawing.ConnectorShape": (9, 0)}

# Freeforms are polygons and curves of points.
TYPES.update({"com.sun.star.drawing.PolyPolygonShape": (5, 0),
              "com.sun.star.drawing.PolyLineShape": (5, 0),
              "com.sun.star.drawing.ClosedBezierShape": (5, 0),
              "com.sun.star.drawing.OpenBezierShape": (5, 0),
              # the master's date, footer, number and header places
              "com.sun.star.presentation.DateTimeShape": (14, 16),
              "com.sun.star.presentation.FooterShape": (14, 15),
              "com.sun.star.presentation.SlideNumberShape": (14, 13),
              "com.sun.star.presentation.HeaderShape": (14, 14),
              # the text of a notes page
              "com.sun.star.presentation.NotesShape": (14, 2)})

# Objects that are fonts of their own with some members apart: a bullet's font.
FONT_LIKE = ("bulletfont",)

# Font names the office keeps for documents of its older versions, and the installed font it
# draws them with.
DRAWN_AS = {"starsymbol": "OpenSymbol"}

LCIDS = {"en-US": 1033, "en-GB": 2057, "en-AU": 3081, "en-CA": 4105, "de-DE": 1031,
         "de-CH": 2055, "fr-FR": 1036, "fr-CA": 3084, "es-ES": 3082, "it-IT": 1040,
         "nl-NL": 1043, "sv-SE": 1053, "da-DK": 1030, "fi-FI": 1035, "pl-PL": 1045,
         "cs-CZ": 1029, "hu-HU": 1038, "ru-RU": 1049, "uk-UA": 1058, "el-GR": 1032,
         "tr-TR": 1055, "he-IL": 1037, "ar-SA": 1025, "fa-IR": 1065, "ja-JP": 1041,
         "ko-KR": 1042, "zh-CN": 2052, "zh-TW": 1028}
LANGS = {k.split("-")[0]: v for k, v in sorted(LCIDS.items(), key=lambda kv: -kv[1])}
LANGS.update({"en": 1033, "fr": 1036, "de": 1031, "es": 3082, "zh": 2052})


def enum_name(v):
    return getattr(v, "value", v)


PAGE_SHAPE = "com.sun.star.presentation.PageShape"
POINT_SHAPES = frozenset("com.sun.star.drawing." + kind for kind in (
    "LineShape", "PolyLineShape", "PolyPolygonShape", "OpenBezierShape", "ClosedBezierShape",
    "ConnectorShape"))
# The process that started this helper: when it is gone, so is the office.
PARENT = os.getppid()
# How long the office may take to answer after it is started.
START_SECONDS = 150

# The model's dash styles as their marks and gaps in line widths: (style, dash, dots, dot).
# The gaps between marks are 3 widths long, 1 between square dots.
DASH_PRESETS = ((2, 0.0, 1, 1.0, 1.0), (4, 4.0, 0, 0.0, 3.0), (5, 4.0, 1, 1.0, 3.0),
                (6, 8.0, 2, 1.0, 3.0), (7, 8.0, 0, 0.0, 3.0), (8, 8.0, 1, 1.0, 3.0))


def nearest_dash(style, dots, dot_len, dashes, dash_len, distance, width):
    """The model's preset dash style nearest an office dash pattern, by the ratios of its
    marks to its gaps and by how many dots a dash has, whatever the line's width. The model
    has presets only: a pattern of the office's own takes the preset it looks most like."""
    width = max(width, 1)
    relative = style.endswith("RELATIVE")

    def length(v):
        # Relative lengths are percents of the width; a length of 0 is one width.
        v = v * width / 100.0 if relative else float(v)
        return v if v > 0 else float(width)

    marks = [length(dot_len)] * max(dots, 0) + [length(dash_len)] * max(dashes, 0)
    if not marks:
        return 1
    gap = length(distance)
    short, long_ = min(marks), max(marks)
    if long_ <= short * 1.5:
        # One kind of mark. Short marks with gaps of about one width are the dots': the
        # presentation program keeps its square dots as its system dash, 3-width marks 1 width
        # apart (a 4-width dash 1.5 widths apart stays a long dash).
        if gap < math.sqrt(3.0) * width and long_ < math.sqrt(12.0) * width:
            return 3 if style.startswith("ROUND") else 2
        # Dots or dashes by the mark's length against its gap.
        ratio = long_ / gap
        if ratio < math.sqrt(1.0 * 4.0 / 3.0):
            return 3 if style.startswith("ROUND") else 2
        return 4 if ratio < math.sqrt(4.0 / 3.0 * 8.0 / 3.0) else 7
    # Dashes and dots: the share of dots per dash and the dash's and dot's lengths.
    dash_count = sum(1 for m in marks if m > short * 1.5)
    dot_share = (len(marks) - dash_count) / float(dash_count)
    best, best_cost = 5, None
    for preset, p_dash, p_dots, p_dot, p_gap in DASH_PRESETS:
        if not p_dots or not p_dash:
            continue
        cost = (abs(math.log((long_ / gap) / (p_dash / p_gap))) +
                abs(math.log((short / gap) / (p_dot / p_gap))) +
                abs(math.log((long_ / short) / (p_dash / p_dot))) + abs(dot_share - p_dots))
        if best_cost is None or cost < best_cost:
            best, best_cost = preset, cost
    return best


class ShapeList:
    """Some shapes of a page, answering as the page's own shape collection does."""

    def __init__(self, shapes, places=None):
        self.shapes = shapes
        # Each shape's 0-based place in the page's own collection.
        self.places = places if places is not None else list(range(len(shapes)))

    def getCount(self):
        return len(self.shapes)

    def getByIndex(self, i):
        return self.shapes[i]


# The office's transitions (animations.TransitionType, TransitionSubType) as the model's entry
# effects: kind -> {subtype: (forward effect, reverse effect)}; subtype None is any other.
def _kind(name):
    return uno.getConstantByName("com.sun.star.animations.TransitionType." + name)


def _sub(name):
    return uno.getConstantByName("com.sun.star.animations.TransitionSubType." + name)


TRANSITIONS = {
    _kind("BARWIPE"): {_sub("TOPTOBOTTOM"): (2820, 2818), None: (2819, 2817)},  # wipe right/down
    _kind("BOXWIPE"): {None: (3073, 3074)},  # box out, in
    _kind("IRISWIPE"): {_sub("DIAMOND"): (3846, 3846), None: (3073, 3074)},
    _kind("BARNDOORWIPE"): {_sub("HORIZONTAL"): (3585, 3586), None: (3587, 3588)},  # split
    _kind("ELLIPSEWIPE"): {None: (3845, 3845)},  # circle
    _kind("FANWIPE"): {None: (3856, 3856)},  # wedge
    _kind("PINWHEELWIPE"): {None: (3857, 3857)},  # wheel
    _kind("SLIDEWIPE"): {None: (1281, 2049)},  # cover, uncover
    _kind("FADE"): {_sub("CROSSFADE"): (3849, 3849), None: (1793, 1793)},  # smoothly, through black
    _kind("RANDOMBARWIPE"): {_sub("VERTICAL"): (2306, 2306), None: (2305, 2305)},
    _kind("CHECKERBOARDWIPE"): {_sub("DOWN"): (1026, 1026), None: (1025, 1025)},
    _kind("DISSOLVE"): {None: (1537, 1537)},
    _kind("BLINDSWIPE"): {_sub("VERTICAL"): (770, 770), None: (769, 769)},
    _kind("RANDOM"): {None: (513, 513)},
}


def entry_effect(kind, subtype, forward):
    """The model's entry effect of an office transition: 0 for none, fading smoothly for a kind
    the model has no effect like."""
    if not kind:
        return 0
    by_subtype = TRANSITIONS.get(kind)
    if by_subtype is None:
        return 3849
    pair = by_subtype.get(subtype, by_subtype[None])
    return pair[0] if forward else pair[1]


def lcid(locale):
    if locale is None or not locale.Language:
        return 0
    return LCIDS.get("%s-%s" % (locale.Language, locale.Country), LANGS.get(locale.Language, 0))


# The master's header and footer places hold the model's markers where the office keeps its
# fields: the date, footer, header and slide-number texts replace them on each slide.
FIELD_PLACES = ("com.sun.star.presentation.DateTimeShape", "com.sun.star.presentation.FooterShape",
                "com.sun.star.presentation.SlideNumberShape", "com.sun.star.presentation.HeaderShape")
# A slide's own place of a header or footer item, and the page's flag of that item.
PLACE_FLAGS = {"com.sun.star.presentation.DateTimeShape": "IsDateTimeVisible",
               "com.sun.star.presentation.FooterShape": "IsFooterVisible",
               "com.sun.star.presentation.HeaderShape": "IsHeaderVisible",
               "com.sun.star.presentation.SlideNumberShape": "IsPageNumberVisible"}


def iter_enum(access):
    items = access.createEnumeration()
    while items.hasMoreElements():
        yield items.nextElement()


FIELD_MARKERS = (("com.sun.star.presentation.TextField.DateTime", "\u2039date/time\u203a"),
                 ("com.sun.star.presentation.TextField.Footer", "\u2039footer\u203a"),
                 ("com.sun.star.presentation.TextField.Header", "\u2039header\u203a"),
                 ("com.sun.star.text.TextField.PageNumber", "\u2039#\u203a"),
                 ("com.sun.star.text.textfield.PageNumber", "\u2039#\u203a"))


def field_marker(portion):
    """The model's marker for a text portion that is one of the office's header and footer
    fields, else None."""
    try:
        if getattr(portion, "TextPortionType", "") != "TextField":
            return None
        field = portion.TextField
    except Exception:
        return None
    for service, marker in FIELD_MARKERS:
        try:
            if field.supportsService(service):
                return marker
        except Exception:
            return None
    return None


def url_field(portion):
    """The address of a text portion that is one of the office's URL fields, else None. Only
    the portion's kind and its field are read; anything the office refuses skips the link."""
    try:
        if getattr(portion, "TextPortionType", "") != "TextField":
            return None
        field = portion.TextField
        if field is None or not (field.supportsService("com.sun.star.text.textfield.URL") or
                                 field.supportsService("com.sun.star.text.TextField.URL")):
            return None
        return str(getattr(field, "URL", "") or "")
    except Exception:
        return None


def slide_links(office, page):
    """(text model, start, length, address) of every URL field in the text of a page's shapes,
    the shapes of groups included, in drawing order. A shape whose text cannot be read gives
    none; a failure anywhere leaves the links found so far."""
    found = []

    def walk(shapes):
        for i in range(shapes.getCount()):
            try:
                shape = shapes.getByIndex(i)
                kind = shape.getShapeType()
            except Exception:
                continue
            if kind == "com.sun.star.drawing.GroupShape":
                walk(shape)
                continue
            try:
                if kind == PAGE_SHAPE or not shape.supportsService("com.sun.star.drawing.Text") or \
                        not shape.getString():
                    continue
                model = TextModel(office, shape, links=True)
            except Exception:
                continue
            for start, length, address in model.links:
                found.append((model, start, length, address))

    try:
        walk(page)
    except Exception:
        pass
    return found


class TextModel:
    """The text of one shape as the automation model counts it: paragraphs joined by "\\r",
    line breaks as "\\v", offsets from 0 into that whole text."""

    def __init__(self, office, shape, links=False):
        self.office = office
        self.shape = shape
        self.paras = []  # (start, end with its "\r", paragraph object, portion lengths)
        # (start, length, address) of the office's URL fields, when asked for
        self.links = []
        parts = []
        pos = 0
        try:
            places = shape.getShapeType() in FIELD_PLACES
        except Exception:
            places = False
        items = shape.getText().createEnumeration()
        while items.hasMoreElements():
            para = items.nextElement()
            text = para.getString().replace("\r\n", "\v").replace("\n", "\v")
            lengths = []
            pieces = []
            marked = False
            try:
                pieces = []
                marked = False
                portions = para.createEnumeration()
                while portions.hasMoreElements():
                    portion = portions.nextElement()
                    marker = field_marker(portion) if places else None
                    piece = marker if marker is not None else portion.getString()
                    marked = marked or marker is not None
                    if links and piece:
                        address = url_field(portion)
                        if address is not None:
                            before = "".join(pieces).replace("\r\n", "\v").replace("\n", "\v")
                            self.links.append((pos + (1 if parts else 0) + len(before), len(piece), address))
                    pieces.append(piece)
                    if piece:
                        lengths.append(len(piece))
            except Exception:
                lengths = []
                marked = False
            if marked:
                text = "".join(pieces).replace("\r\n", "\v").replace("\n", "\v")
            if sum(lengths) != len(text):
                lengths = [len(text)] if text else []
            if parts:
                # the previous paragraph's end mark
                start, end, p, ls = self.paras[-1]
                self.paras[-1] = (start, end + 1, p, ls[:-1] + [ls[-1] + 1] if ls else [1])
                pos += 1
            self.paras.append((pos, pos + len(text), para, lengths))
            parts.append(text)
            pos += len(text)
        self.full = "\r".join(parts)
        self.layout = None

    def units(self, unit, a, b):
        spans = []
        for start, end, _, lengths in self.paras:
            if unit == "paragraphs":
                pieces = [(start, end)]
            elif unit == "runs":
                pieces = []
                s = start
                for n in lengths:
                    pieces.append((s, s + n))
                    s += n
            else:  # lines: up to and with each line break
                pieces = []
                s = start
                for i in range(start, end):
                    if self.full[i] == "\v":
                        pieces.append((s, i + 1))
                        s = i + 1
                if s < end or not pieces:
                    pieces.append((s, end))
            for s, e in pieces:
                if (s < b and e > a) or (s == e == a):
                    if unit == "paragraphs":
                        spans.append((s, e))
                    else:
                        spans.append((max(s, a), min(e, b)))
        return spans

    def _cursor(self, a, b):
        """A cursor over [a, b) within the paragraph holding a, without the end mark."""
        for start, end, para, _ in self.paras:
            if start <= a < end or (a == start == end) or (a == end and para is self.paras[-1][2]):
                stop = min(b, end)
                while stop > a and self.full[stop - 1] == "\r":
                    stop -= 1
                cursor = para.getText().createTextCursorByRange(para.getStart())
                if a > start:
                    cursor.goRight(a - start, False)
                if stop > a:
                    cursor.goRight(stop - a, True)
                return cursor
        return None

    def prop(self, a, b, name, default):
        try:
            cursor = self._cursor(a, b)
            if cursor is None:
                return default
            v = cursor.getPropertyValue(name)
            return default if v is None else v
        except Exception:
            return default

    def language(self, a, b):
        text = self.full[a:b]
        name, script = "CharLocale", 0
        if any(0x590 <= ord(c) <= 0x5FF for c in text):
            name, script = "CharLocaleComplex", 1037
        elif any(0x600 <= ord(c) <= 0x8FF for c in text):
            name, script = "CharLocaleComplex", 1025
        elif any(0x3000 <= ord(c) <= 0x9FFF or 0xAC00 <= ord(c) <= 0xD7AF for c in text):
            name = "CharLocaleAsian"
        # Text in a right-to-left script without a language of its own is taken as the
        # script's language, as a keyboard for it would have tagged it.
        return lcid(self.prop(a, b, name, None)) or script

    def _lay_out(self):
        """A box (left, top, width, height) in points for every character of the text."""
        s = self.shape
        hmm = PT_PER_HMM
        left = (s.getPosition().X + getattr(s, "TextLeftDistance", 0)) * hmm
        top = (s.getPosition().Y + getattr(s, "TextUpperDistance", 0)) * hmm
        width = (s.getSize().Width - getattr(s, "TextLeftDistance", 0)
                 - getattr(s, "TextRightDistance", 0)) * hmm
        height = (s.getSize().Height - getattr(s, "TextUpperDistance", 0)
                  - getattr(s, "TextLowerDistance", 0)) * hmm
        boxes = [None] * len(self.full)
        lines = []  # (first, end, width, height, alignment)
        y = 0.0
        # A text of font-independent line spacing (as the office reads a .pptx) stacks its lines
        # 1.2 ems apart whatever its fonts' own ascent and descent.
        try:
            independent = bool(s.getPropertyValue("FontIndependentLineSpacing"))
        except Exception:
            independent = False

        def em_height(font):
            return 1.2 if independent else self.office.line_height(*font)
        for k, (start, end, _, lengths) in enumerate(self.paras):
            # Where the paragraph's text starts: a listed paragraph's at its level's left
            # margin (its bullet stands before it), another's at its own indents.
            found = self.office._level_rule(self, k)
            if found is not None:
                indent = first_indent = found[1].get("LeftMargin", 0) * hmm
            else:
                indent = self.prop(start, end, "ParaLeftMargin", 0) * hmm
                first_indent = indent + self.prop(start, end, "ParaFirstLineIndent", 0) * hmm
            before = self.prop(start, end, "ParaTopMargin", 0) * hmm
            after = self.prop(start, end, "ParaBottomMargin", 0) * hmm
            adjust = self.prop(start, end, "ParaAdjust", 0)
            adjust = {"LEFT": 0, "RIGHT": 1, "BLOCK": 2, "CENTER": 3, "STRETCH": 4}.get(
                enum_name(adjust), adjust)
            # The office sets no space above the first paragraph of a text.
            if k:
                y += before
            sizes = {}
            s0 = start
            for n in lengths or [0]:
                size = float(self.prop(s0, s0 + max(n, 1), "CharHeight", 18.0))
                complex_text = any(0x590 <= ord(c) <= 0x8FF for c in self.full[s0:s0 + n])
                font = (self.prop(s0, s0 + max(n, 1),
                                  "CharFontNameComplex" if complex_text else "CharFontName", ""),
                        self.prop(s0, s0 + max(n, 1), "CharWeight", 100.0) > 100.0,
                        enum_name(self.prop(s0, s0 + max(n, 1), "CharPosture", None))
                        not in ("NONE", None))
                for i in range(s0, s0 + n):
                    sizes[i] = (size, font)
                s0 += n
            first_size, first_font = sizes.get(
                start, (float(self.prop(start, start, "CharHeight", 18.0)), None))
            spacing = self.prop(start, end, "ParaLineSpacing", None)
            proportion = (spacing.Height / 100.0 if spacing is not None and spacing.Mode == 0
                          and spacing.Height > 0 else 1.0)
            for ls, le in self.units("lines", start, max(end, start + 1)) or [(start, end)]:
                x = first_indent if ls == start else indent
                line_height = max([em_height(sizes[i][1]) * sizes[i][0]
                                   for i in range(ls, le) if i in sizes and sizes[i][1]]
                                  or [em_height(first_font or ("", False, False))
                                      * first_size]) * proportion
                for i in range(ls, le):
                    size, font = sizes.get(i, (first_size, None))
                    w = 0.0
                    if self.full[i] not in "\r\v" and font is not None:
                        w = self.office.char_width(font[0], font[1], font[2],
                                                   self.full[i]) * size
                    boxes[i] = [x, y, w, line_height]
                    x += w
                lines.append((ls, le, x, adjust))
                y += line_height
            y += after
        shift_y = {"CENTER": 0.5, "BOTTOM": 1.0}.get(
            enum_name(getattr(s, "TextVerticalAdjust", None)), 0.0) * (height - y)
        for ls, le, line_width, adjust in lines:
            shift_x = {3: 0.5, 1: 1.0}.get(adjust, 0.0) * (width - line_width)
            for i in range(ls, le):
                if boxes[i] is not None:
                    boxes[i][0] += left + shift_x
                    boxes[i][1] += top + shift_y
        self.layout = (boxes, left, top)

    def bounds(self, a, b):
        if self.layout is None:
            self._lay_out()
        boxes, left, top = self.layout
        inside = [boxes[i] for i in range(a, min(b, len(boxes))) if boxes[i] is not None]
        if not inside:
            if a < len(boxes) and boxes[a] is not None:
                return (boxes[a][0], boxes[a][1], 0.0, boxes[a][3])
            return (left, top, 0.0, 0.0)
        l = min(x[0] for x in inside)
        t = min(x[1] for x in inside)
        r = max(x[0] + x[2] for x in inside)
        btm = max(x[1] + x[3] for x in inside)
        return (l, t, r - l, btm - t)


class Fail(Exception):
    pass


class Missing(Exception):
    pass


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


# Bytes a pixel takes in a PNG row, by colour type, for 8 and 16 bits a sample.
PNG_SAMPLES = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def png_cropped(path, width, height):
    """Keeps the left `width` columns and top `height` rows of a PNG file. Every row filter
    reads only pixels left of and above the one it encodes, so the bytes kept stay valid as they
    are. Interlaced files and samples under 8 bits are left alone; false then."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return False
    chunks = []
    at = 8
    while at + 12 <= len(data):
        (size,) = struct.unpack(">I", data[at:at + 4])
        kind = data[at + 4:at + 8]
        chunks.append((kind, data[at + 8:at + 8 + size]))
        at += 12 + size
        if kind == b"IEND":
            break
    if not chunks or chunks[0][0] != b"IHDR" or len(chunks[0][1]) != 13:
        return False
    w, h, depth, colour, compression, filtering, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    if interlace or depth not in (8, 16) or colour not in PNG_SAMPLES or colour == 3 and depth != 8:
        return False
    if not (0 < width <= w and 0 < height <= h) or (width, height) == (w, h):
        return (width, height) == (w, h)
    step = PNG_SAMPLES[colour] * depth // 8
    rows = zlib.decompress(b"".join(c for k, c in chunks if k == b"IDAT"))
    if len(rows) < h * (1 + w * step):
        return False
    kept = b"".join(rows[y * (1 + w * step):y * (1 + w * step) + 1 + width * step] for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    out = [data[:8], chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, compression,
                                                  filtering, interlace))]
    for kind, body in chunks[1:]:
        if kind == b"IDAT":
            continue
        if kind == b"IEND":
            out.append(chunk(b"IDAT", zlib.compress(kept)))
        out.append(chunk(kind, body))
    with open(path, "wb") as f:
        f.write(b"".join(out))
    return True


# The reference device of enhanced-metafile exports: pixels and millimetres, 96 pixels an inch.
SCREEN_DEVICE = (1920, 1440, 508, 381)


def place_emf_on_slide(path, corner):
    """Moves a shape's enhanced-metafile export to where the shape stands on its slide, drawn
    for the program's reference device (SCREEN_DEVICE).

    The office draws a shape's picture from its own corner; the automation model's export
    carries the slide's coordinates, and readers take the shape's box from the frame. The
    frame and bounds move by the corner (0.01 mm), and every window origin moves so that the
    drawing moves with them as the header's reference device maps it. A file without a
    window origin to move is left as it is."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    if len(data) < 88 or struct.unpack_from("<I", data, 0)[0] != 1:
        return False
    head = struct.unpack_from("<I", data, 4)[0]
    px, py, mx, my = struct.unpack_from("<4i", data, 72)
    if head < 88 or head > len(data) or min(px, py, mx, my) <= 0:
        return False
    # The office draws at 96 pixels an inch but sizes its reference device to the picture in
    # whole millimetres (267 pixels for 70 mm), which readers scaling by the device take as
    # 96.9: the program's reference device, a screen, is given instead, at exactly 96. The
    # drawing's pixels stay what they are.
    px, py, mx, my = SCREEN_DEVICE
    struct.pack_into("<4i", data, 72, px, py, mx, my)
    if head >= 108:
        struct.pack_into("<2i", data, 100, mx * 1000, my * 1000)
    # The corner in the reference device's pixels.
    dx = corner[0] * px / (mx * 100.0)
    dy = corner[1] * py / (my * 100.0)
    window, viewport = (1, 1), (1, 1)
    origins = []
    at = head
    while at + 8 <= len(data):
        kind, size = struct.unpack_from("<II", data, at)
        if size < 8 or size % 4 or at + size > len(data):
            return False
        if kind == 14:  # end of file
            break
        if kind in (9, 10, 11) and size >= 16:
            pair = struct.unpack_from("<2i", data, at + 8)
            if kind == 9:
                window = pair
            elif kind == 11:
                viewport = pair
            elif viewport[0] and viewport[1]:
                # Logical units per device pixel where this origin is set.
                origins.append((at + 8, pair[0] - dx * window[0] / viewport[0],
                                pair[1] - dy * window[1] / viewport[1]))
        at += size
    if not origins:
        return False
    for where, x, y in origins:
        struct.pack_into("<2i", data, where, int(round(x)), int(round(y)))
    left, top, right, bottom = struct.unpack_from("<4i", data, 8)
    struct.pack_into("<4i", data, 8, left + int(round(dx)), top + int(round(dy)),
                     right + int(round(dx)), bottom + int(round(dy)))
    left, top, right, bottom = struct.unpack_from("<4i", data, 24)
    struct.pack_into("<4i", data, 24, left + corner[0], top + corner[1], right + corner[0],
                     bottom + corner[1])
    with open(path, "wb") as f:
        f.write(data)
    return True


# Windows-metafile drawing records and where their points are: (first word, "points" for a
# count then pairs, "polys" for a polygon count, counts then pairs, or the number of y, x
# words of a box (bottom, right, top, left) or a point).
WMF_DRAWING = {0x0324: "points", 0x0325: "points", 0x0538: "polys", 0x0213: 2, 0x0214: 2,
               0x041B: 4, 0x0418: 4, 0x061C: 4, 0x0817: 4, 0x081A: 4, 0x0830: 4}
# Records after which window units mean something else: the scan stops at the first once the
# window is set.
WMF_REMAP = (0x020B, 0x020C, 0x020D, 0x020E, 0x020F, 0x0211, 0x0410, 0x0412, 0x0103)


def wmf_drawn_extent(data, start, end):
    """The window origin and extent records (offsets) and the box (left, top, right, bottom) the
    drawing's points reach, in window units; None when the file sets its window otherwise."""
    at = start + 18
    origin = extent = None
    box = None
    while at + 6 <= end:
        size, function = struct.unpack_from("<IH", data, at)
        if size < 3 or at + size * 2 > end:
            return None
        if function == 0:
            break
        words = size - 3
        if function == 0x020B and origin is None and extent is None and words >= 2:
            origin = at
        elif function == 0x020C and origin is not None and extent is None and words >= 2:
            extent = at
        elif function in WMF_REMAP:
            if origin is not None and extent is not None:
                break
        elif function in WMF_DRAWING:
            if origin is None or extent is None:
                return None
            kind = WMF_DRAWING[function]
            params = struct.unpack_from("<%dh" % words, data, at + 6)
            if kind == "points":
                count = params[0] if params else 0
                pairs = params[1:1 + 2 * count] if 0 <= count <= (words - 1) // 2 else ()
            elif kind == "polys":
                polys = params[0] if params else 0
                if polys < 0 or 1 + polys > words:
                    return None
                count = sum(params[1:1 + polys])
                pairs = params[1 + polys:1 + polys + 2 * count]
                if count < 0 or len(pairs) != 2 * count:
                    return None
            else:
                # y, x words, last pair first: the record's final words
                tail = params[words - kind:] if words >= kind else ()
                pairs = tuple(v for i in range(len(tail) - 2, -1, -2) for v in (tail[i + 1], tail[i]))
            for i in range(0, len(pairs) - 1, 2):
                x, y = pairs[i], pairs[i + 1]
                box = (x, y, x, y) if box is None else (min(box[0], x), min(box[1], y),
                                                        max(box[2], x), max(box[3], y))
        at += size * 2
    if origin is None or extent is None:
        return None
    return origin, extent, box


def hold_wmf_drawing(path):
    """Widens a Windows-metafile export's placeable box and window to hold all its drawing.

    The office draws some shapes a little outside the box its header gives (a star's tips
    reach 13 units before it, while the box reaches further than the star on the other side);
    readers that keep to the header's box would lose those edges. The window moves and, only
    where it must, grows to hold the drawing, and the placeable box with it, at the same
    scale."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    if len(data) < 40 or struct.unpack_from("<I", data, 0)[0] != 0x9AC6CDD7:
        return False
    left, top, right, bottom = struct.unpack_from("<4h", data, 6)
    start = 22
    words = struct.unpack_from("<I", data, start + 6)[0]
    if right <= left or bottom <= top or words * 2 > len(data) - start:
        return False
    found = wmf_drawn_extent(data, start, start + words * 2)
    if found is None or found[2] is None:
        return False
    origin, extent, box = found
    oy, ox = struct.unpack_from("<2h", data, origin + 6)
    ey, ex = struct.unpack_from("<2h", data, extent + 6)
    if ex <= 0 or ey <= 0:
        return False
    # The window moves to the drawing's first point and keeps its size where that holds it.
    new_x, new_y = min(ox, box[0]), min(oy, box[1])
    new_ex, new_ey = max(ex, box[2] - new_x), max(ey, box[3] - new_y)
    if (new_x, new_y, new_ex, new_ey) == (ox, oy, ex, ey):
        return False
    # Placeable units per window unit, each way.
    kx, ky = (right - left) / float(ex), (bottom - top) / float(ey)
    box_left = left + int(round((new_x - ox) * kx))
    box_top = top + int(round((new_y - oy) * ky))
    box_right = box_left + int(round(new_ex * kx))
    box_bottom = box_top + int(round(new_ey * ky))
    if not all(-32768 <= v <= 32767 for v in (new_x, new_y, new_ex, new_ey, box_left, box_top,
                                              box_right, box_bottom)):
        return False
    struct.pack_into("<2h", data, origin + 6, new_y, new_x)
    struct.pack_into("<2h", data, extent + 6, new_ey, new_ex)
    struct.pack_into("<4h", data, 6, box_left, box_top, box_right, box_bottom)
    checksum = 0
    for (word,) in struct.iter_unpack("<H", bytes(data[0:20])):
        checksum ^= word
    struct.pack_into("<H", data, 20, checksum)
    with open(path, "wb") as f:
        f.write(data)
    return True


def place_wmf_on_slide(path, corner):
    """Gives a shape's Windows-metafile export the window origin of its place on the slide.

    The automation model's export draws in the slide's coordinates, its window origin being
    the shape's corner, which readers take to place the shape. The office draws from the
    shape's own corner: the origin record takes the corner (in window units, as the placeable
    header scales them) and a record after the extent moves the origin back by as much, so
    that the drawing stays the same. A file without a placeable header, or whose first
    window records are not origin then extent, is left as it is."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    if len(data) < 40 or struct.unpack_from("<I", data, 0)[0] != 0x9AC6CDD7:
        return False
    left, top, right, bottom, inch = struct.unpack_from("<4hH", data, 6)
    start = 22
    words = struct.unpack_from("<I", data, start + 6)[0]
    if inch == 0 or right == left or bottom == top or words * 2 > len(data) - start:
        return False
    end = start + words * 2
    at = start + 18
    records = []
    while at + 6 <= end and len(records) < 8:
        size, function = struct.unpack_from("<IH", data, at)
        if size < 3 or at + size * 2 > end:
            return False
        records.append((at, size, function))
        if function == 0x020C:
            break
        at += size * 2
    found = [i for i, r in enumerate(records) if r[2] == 0x020B]
    if not found or found[0] + 1 >= len(records) or records[found[0] + 1][2] != 0x020C:
        return False
    origin, extent = records[found[0]], records[found[0] + 1]
    if origin[1] < 5 or extent[1] < 5:
        return False
    ext_y, ext_x = struct.unpack_from("<2h", data, extent[0] + 6)
    # The window spans the placeable box: the corner in window units.
    x = int(round(corner[0] * ext_x * inch / (2540.0 * (right - left))))
    y = int(round(corner[1] * ext_y * inch / (2540.0 * (bottom - top))))
    old_y, old_x = struct.unpack_from("<2h", data, origin[0] + 6)
    if not all(-32768 <= v <= 32767 for v in (x, y, -x, -y, old_x + x, old_y + y)):
        return False
    struct.pack_into("<2h", data, origin[0] + 6, old_y + y, old_x + x)
    back = struct.pack("<IH2h", 5, 0x020F, -y, -x)
    at = extent[0] + extent[1] * 2
    data[at:at] = back
    struct.pack_into("<I", data, start + 6, words + 5)
    if struct.unpack_from("<I", data, start + 12)[0] < 5:
        struct.pack_into("<I", data, start + 12, 5)
    with open(path, "wb") as f:
        f.write(data)
    return True


def wmf_text_as_extended(data):
    """The Windows metafile with each plain text record (META_TEXTOUT) written as the extended
    record (META_EXTTEXTOUT, no box, no advances) that draws the same text at the same place.
    The presentation program writes all its text as extended records, and what reads its copies
    walks those; the office writes short pieces as plain ones. Bytes that are no metafile come
    back as they are."""
    data = bytes(data)
    start = 22 if len(data) >= 22 and struct.unpack_from("<I", data, 0)[0] == 0x9AC6CDD7 else 0
    if len(data) < start + 18 or struct.unpack_from("<H", data, start + 2)[0] != 9:
        return data
    out = bytearray(data[:start + 18])
    largest = 0
    at = start + 18
    while at + 6 <= len(data):
        size, function = struct.unpack_from("<IH", data, at)
        if size < 3 or at + size * 2 > len(data):
            return data
        record = data[at:at + size * 2]
        at += size * 2
        if function == 0x0521 and size >= 4:
            count = struct.unpack_from("<h", record, 6)[0]
            words = (count + 1) // 2
            if count > 0 and 4 + words + 2 <= size:
                text = record[8:8 + count] + (b"\0" if count % 2 else b"")
                y, x = struct.unpack_from("<2h", record, 8 + words * 2)
                body = struct.pack("<4h", y, x, count, 0) + text
                record = struct.pack("<IH", 3 + len(body) // 2, 0x0A32) + body
        out += record
        largest = max(largest, len(record) // 2)
        if function == 0:
            break
    out += data[at:]
    struct.pack_into("<I", out, start + 6, (len(out) - start) // 2)
    struct.pack_into("<I", out, start + 12, max(largest, struct.unpack_from("<I", data, start + 12)[0]))
    return bytes(out)


# The office's Windows-metafile export of a shape draws the corner of the shape's bound
# rectangle (BoundRect) at (-13, -13) in its units of 0.01 mm.
OFFICE_WMF_INSET = 13


def wmf_as_copied(data, own, bound_corner):
    """The office's Windows-metafile export of an object as the presentation program copies it.

    The program's clipboard picture is sized to the object's own box (own: left, top, width,
    height on the slide, 0.01 mm; a line's width reaches past it) and its window covers that
    box: the window origin record holds the box's corner on the slide, the extent record its
    size, and a record after them moves the origin by the slide place of the drawing's own
    origin (bound_corner, the export's drawing being drawn from there), so that what the records
    draw stays where the office drew it. The placeable box becomes the object's size at 2,540
    units an inch. Fails when the export has no window records first or the box does not fit
    the format's 16-bit numbers."""
    data = bytearray(data)
    if len(data) < 40 or struct.unpack_from("<I", data, 0)[0] != 0x9AC6CDD7:
        raise Fail("copy")
    start = 22
    words = struct.unpack_from("<I", data, start + 6)[0]
    end = min(len(data), start + words * 2)
    origin = extent = None
    at = start + 18
    while at + 6 <= end:
        size, function = struct.unpack_from("<IH", data, at)
        if size < 3 or at + size * 2 > end:
            break
        if function == 0x020B and origin is None and size >= 5:
            origin = (at, size)
        elif function == 0x020C and origin is not None and size >= 5:
            extent = (at, size)
            break
        elif function != 0x0626:  # escapes come before the window
            break
        at += size * 2
    if origin is None or extent is None:
        raise Fail("copy")
    x, y, width, height = (int(round(v)) for v in own)
    dx = -int(round(bound_corner[0])) - OFFICE_WMF_INSET
    dy = -int(round(bound_corner[1])) - OFFICE_WMF_INSET
    if width <= 0 or height <= 0 or not all(-32768 <= v <= 32767 for v in (x, y, width, height, dx, dy)):
        raise Fail("copy")
    struct.pack_into("<2h", data, origin[0] + 6, y, x)
    struct.pack_into("<2h", data, extent[0] + 6, height, width)
    at = extent[0] + extent[1] * 2
    data[at:at] = struct.pack("<IH2h", 5, 0x020F, dy, dx)
    struct.pack_into("<I", data, start + 6, words + 5)
    if struct.unpack_from("<I", data, start + 12)[0] < 5:
        struct.pack_into("<I", data, start + 12, 5)
    struct.pack_into("<4hH", data, 6, 0, 0, width, height, 2540)
    checksum = 0
    for (word,) in struct.iter_unpack("<H", bytes(data[0:20])):
        checksum ^= word
    struct.pack_into("<H", data, 20, checksum)
    return bytes(data)


# What a copied text range takes from the text it was cut from: everything that decides how its
# characters are drawn (its own values, whether set on it or taken from its style).
COPIED_CHARACTER = tuple(
    "Char" + name + script
    for script in ("", "Asian", "Complex")
    for name in ("FontName", "FontStyleName", "FontFamily", "FontCharSet", "FontPitch", "Height",
                 "Weight", "Posture", "Locale")) + (
    "CharColor", "CharUnderline", "CharStrikeout", "CharEscapement", "CharEscapementHeight",
    "CharShadowed", "CharContoured", "CharRelief", "CharCaseMap", "CharKerning", "CharScaleWidth",
    "CharWordMode")


def office_pipe_files(profile, pipe):
    """The sockets the office makes for its pipes: the one it accepts calls on and the one by
    which a second start on the same profile finds the first. It makes them in /tmp (/var/tmp
    when that is not writable) whatever the environment says, and leaves them when it is killed."""
    folder = "/tmp" if os.access("/tmp", os.W_OK) else "/var/tmp"
    # The office names a profile's pipe by the MD5 of its URL's UTF-16 code units, each byte in
    # hex without a leading zero.
    digest = hashlib.md5(uno.systemPathToFileUrl(profile).encode("utf-16-le")).digest()
    names = ("OSL_PIPE_%d_%s" % (os.getuid(), pipe),
             "OSL_PIPE_%d_SingleOfficeIPC_%s" % (os.getuid(), "".join("%x" % b for b in digest)))
    return [os.path.join(folder, name) for name in names]


def fs_name(arg):
    """The path a file-name argument names: the file system's own bytes when the caller sent
    them ("f", in hex: its ANSI name, which need not be UTF-8), else its text."""
    if "f" in arg:
        return os.fsdecode(bytes.fromhex(arg["f"]))
    return arg["v"]


def file_url(path):
    """The file URL of a path as the file system names it: its bytes, escaped (the office
    takes an escaped byte that is no UTF-8 as that byte of the name)."""
    return "file://" + urllib.parse.quote(os.fsencode(os.path.abspath(path)))


def url_path(url):
    """The path of a file URL, its escaped bytes as they stand."""
    return os.fsdecode(urllib.parse.unquote_to_bytes(urllib.parse.urlsplit(url).path))


def path_answer(path):
    """A file name as an answer: its text, and its bytes ("p", in hex) where it is not ASCII, so
    that the caller gets back the name it gave."""
    raw = os.fsencode(path)
    answer = {"t": "bstr", "v": raw.decode("utf-8", "replace")}
    if not raw.isascii():
        answer["p"] = raw.hex()
    return answer


def remove_sockets(paths):
    for path in paths:
        try:
            if stat.S_ISSOCK(os.lstat(path).st_mode):
                os.remove(path)
        except OSError:
            pass


class Office(AnimationMembers):
    def __init__(self, profile):
        self.pipe = "pdoffice%d" % os.getpid()
        self.profile = os.path.abspath(profile)
        profile = self.profile
        # The office's own temporary files go to a folder of its own under the profile, which
        # goes with it; its pipes' sockets it makes where it will, so they are named here.
        self.temp = os.path.join(profile, "tmp")
        os.makedirs(self.temp, exist_ok=True)
        self.files = office_pipe_files(profile, self.pipe)
        # A lock left by an office that ended without cleaning up would hold the next start:
        # no office runs on this private profile now.
        try:
            os.remove(os.path.join(profile, ".lock"))
        except OSError:
            pass
        # The launcher starts the office proper (soffice.bin) as its child: both run in a group
        # of their own, so that ending the group ends every process of the office.
        self.proc = subprocess.Popen(
            ["soffice", "--headless", "--invisible", "--norestore", "--nologo", "--nodefault",
             "--nolockcheck", "-env:UserInstallation=" + uno.systemPathToFileUrl(profile),
             "--accept=pipe,name=%s;urp;" % self.pipe],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True, env=dict(os.environ, TMPDIR=self.temp))
        threading.Thread(target=watch_parent, args=(self,), daemon=True).start()
        try:
            self._connect()
        except BaseException:
            self.kill()
            raise

    def _connect(self):
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        ctx = None
        # Several offices starting at once start slowly: the wait is by time, within the
        # caller's own wait for the first answer.
        deadline = time.monotonic() + START_SECONDS
        while ctx is None:
            if self.proc.poll() is not None:
                raise Fail("soffice ended")
            try:
                ctx = resolver.resolve(
                    "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe)
            except Exception:
                if time.monotonic() > deadline:
                    raise Fail("soffice did not answer")
                time.sleep(0.1)
        self.ctx = ctx
        self.desktop = ctx.ServiceManager.createInstanceWithContext(
            "com.sun.star.frame.Desktop", ctx)
        self.device = None
        self.widths = {}
        # Shape -> its Id, handed out in the order shapes are first asked about.
        self.shape_ids = {}
        self.shape_places = {}
        self.objects = {1: ("app", None)}
        self.next_id = 2
        # A drawing of the office's own, never one of the presentations: copied text is drawn
        # there.
        self.scratch = None

    def kill(self):
        """Ends every process of the office's group at once, and removes the files it leaves."""
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except OSError:
            pass
        try:
            self.proc.wait(timeout=10)
        except Exception:
            pass
        # Killed, no process of the group makes a file any more.
        remove_sockets(self.files)
        shutil.rmtree(self.temp, ignore_errors=True)

    def stop(self):
        if self.proc.poll() is None and getattr(self, "desktop", None) is not None:
            try:
                self.desktop.terminate()
            except Exception:
                pass
            for _ in range(50):
                if self.proc.poll() is not None:
                    break
                time.sleep(0.1)
        # The launcher may be gone while the office proper still runs: the group goes in any
        # case.
        self.kill()

    def add(self, kind, obj):
        oid = self.next_id
        self.next_id += 1
        self.objects[oid] = (kind, obj)
        return {"t": "obj", "v": oid, "c": kind}

    def presentations(self):
        out = []
        comps = self.desktop.getComponents().createEnumeration()
        while comps.hasMoreElements():
            c = comps.nextElement()
            if c.supportsService("com.sun.star.presentation.PresentationDocument"):
                out.append(c)
        return out

    @staticmethod
    def index(args, count):
        if len(args) < 1 or args[0]["t"] not in ("i4", "i2", "int"):
            raise Fail("index")
        i = int(args[0]["v"])
        if i < 1 or i > count:
            raise Fail("index out of range")
        return i - 1

    def call(self, kind, obj, name, how, args):
        # Member names are matched in any letter case, as the automation model does.
        if not hasattr(self, "lookup"):
            self.lookup = {n.lower(): n for n in dir(self) if n.startswith("m_")}
        m = getattr(self, self.lookup.get(("m_%s_%s" % (kind, name)).lower(), "-"), None)
        if m is None and kind in FONT_LIKE:
            # A bullet's font is a font: what it does not set of its own is its paragraph's.
            m = getattr(self, self.lookup.get(("m_font_%s" % name).lower(), "-"), None)
        if m is None:
            raise Missing()
        if how == "h":
            return {"t": "empty"}
        return m(obj, how, args)

    # Application
    def m_app_Presentations(self, obj, how, args):
        return self.add("presentations", None)

    def m_app_ActivePresentation(self, obj, how, args):
        docs = self.presentations()
        if not docs:
            raise Fail("no presentation")
        return self.add("presentation", docs[-1])

    def m_app_Visible(self, obj, how, args):
        return {"t": "bool", "v": 0}

    def m_app_Version(self, obj, how, args):
        return {"t": "bstr", "v": "12.0"}

    def m_app_Quit(self, obj, how, args):
        return {"t": "empty"}

    # Presentations
    def m_presentations_Count(self, obj, how, args):
        return {"t": "i4", "v": len(self.presentations())}

    def m_presentations_Item(self, obj, how, args):
        docs = self.presentations()
        return self.add("presentation", docs[self.index(args, len(docs))])

    def m_presentations_Open(self, obj, how, args):
        if not args or args[0]["t"] != "bstr":
            raise Fail("file name")
        path = os.path.abspath(fs_name(args[0]))
        if not os.path.isfile(path):
            raise Fail("no such file")
        # The office opens an empty file as a new document of the kind its name gives; the
        # presentation program refuses it, as it does any file it cannot read.
        if os.path.getsize(path) == 0:
            raise Fail("empty file")
        read_only = len(args) > 1 and args[1]["t"] == "bool" and args[1]["v"] != 0
        with_window = len(args) > 3 and args[3]["t"] == "bool" and args[3]["v"] != 0
        doc = self.desktop.loadComponentFromURL(
            file_url(path), "_blank", 0,
            (prop("ReadOnly", read_only), prop("Hidden", not with_window)))
        if doc is None or not doc.supportsService(
                "com.sun.star.presentation.PresentationDocument"):
            if doc is not None:
                doc.close(True)
            raise Fail("not a presentation")
        # The add-in's part: the animation point file, in the caller's temporary folder.
        try:
            write_point_file(doc, getattr(self, "caller_temp", None))
        except Exception as x:
            sys.stderr.write("point file: %r\n" % (x,))
        return self.add("presentation", doc)

    # Presentation
    def m_presentation_FullName(self, doc, how, args):
        url = doc.getURL()
        return path_answer(url_path(url)) if url else {"t": "bstr", "v": ""}

    def m_presentation_Name(self, doc, how, args):
        url = doc.getURL()
        return path_answer(os.path.basename(url_path(url))) if url else {"t": "bstr", "v": ""}

    def m_presentation_Slides(self, doc, how, args):
        return self.add("slides", doc.getDrawPages())

    def m_presentation_PageSetup(self, doc, how, args):
        return self.add("pagesetup", doc)

    def m_pagesetup_FirstSlideNumber(self, doc, how, args):
        return {"t": "i4", "v": 1}

    def m_presentation_Close(self, doc, how, args):
        doc.close(True)
        return {"t": "empty"}

    def m_presentation_SaveAs(self, doc, how, args):
        if not args or args[0]["t"] != "bstr":
            raise Fail("file name")
        path = os.path.abspath(fs_name(args[0]))
        flt = FILTERS.get(os.path.splitext(path)[1].lower())
        if flt is None:
            raise Fail("format")
        try:
            doc.storeToURL(file_url(path), (prop("FilterName", flt),))
        except Exception:
            # The office fails the first store of a document it opened read-only from a file
            # whose name is no UTF-8, and makes the same store the next time.
            try:
                os.fsencode(url_path(doc.getURL())).decode("utf-8")
                raise
            except UnicodeDecodeError:
                doc.storeToURL(file_url(path), (prop("FilterName", flt),))
        return {"t": "empty"}

    # Slides
    def m_slides_Count(self, pages, how, args):
        return {"t": "i4", "v": pages.getCount()}

    def m_slides_Item(self, pages, how, args):
        return self.add("slide", pages.getByIndex(self.index(args, pages.getCount())))

    m_slides_Range = m_slides_Item

    # Slide
    def m_slide_Shapes(self, page, how, args):
        return self.add("shapes", page)

    def m_slide_SlideIndex(self, page, how, args):
        return {"t": "i4", "v": page.Number}

    def m_slide_SlideID(self, page, how, args):
        return {"t": "i4", "v": 255 + page.Number}

    def m_slide_Name(self, page, how, args):
        return {"t": "bstr", "v": page.Name}

    # A slide's notes page: its shapes without the picture of the slide itself, which the
    # model's notes page shows as a placeholder of its own that readers take no text from.
    def m_slide_NotesPage(self, page, how, args):
        try:
            notes = page.getNotesPage()
        except Exception:
            raise Fail("no notes page")
        return self.add("notespage", notes)

    def m_notespage_Shapes(self, notes, how, args):
        kept = [i for i in range(notes.getCount()) if notes.getByIndex(i).getShapeType() != PAGE_SHAPE]
        return self.add("shapes", ShapeList([notes.getByIndex(i) for i in kept], kept))

    # A slide's transition and whether it is shown: the office's transition kinds as the
    # model's entry effects (see TRANSITIONS).
    def m_slide_SlideShowTransition(self, page, how, args):
        return self.add("transition", page)

    def m_transition_Hidden(self, page, how, args):
        return self._flag(not getattr(page, "Visible", True))

    def m_transition_EntryEffect(self, page, how, args):
        return {"t": "i4", "v": entry_effect(getattr(page, "TransitionType", 0),
                                             getattr(page, "TransitionSubtype", 0),
                                             getattr(page, "TransitionDirection", True))}

    def m_transition_Speed(self, page, how, args):
        # 1 slow, 2 medium, 3 fast
        return {"t": "i4", "v": {"SLOW": 1, "FAST": 3}.get(enum_name(getattr(page, "Speed", None)), 2)}

    def m_transition_AdvanceOnClick(self, page, how, args):
        # The office's advance: 0 on a click, 1 after the time alone, 2 after the time or a click.
        return self._flag(getattr(page, "Change", 0) != 1)

    def m_transition_AdvanceOnTime(self, page, how, args):
        return self._flag(getattr(page, "Change", 0) in (1, 2))

    def m_transition_AdvanceTime(self, page, how, args):
        seconds = getattr(page, "HighResDuration", None)
        if seconds is None:
            seconds = getattr(page, "Duration", 0)
        return {"t": "r4", "v": float(seconds or 0)}

    # A slide's hyperlinks: the URL fields of its shapes' text, read once when first counted.
    # Each hyperlink's parent is its action setting, whose parent is the text range it is set
    # on; the range's parent is the shape's text frame and the frame's parent the shape.
    def m_slide_Hyperlinks(self, page, how, args):
        return self.add("hyperlinks", [page, None])

    def _links(self, holder):
        if holder[1] is None:
            holder[1] = slide_links(self, holder[0])
        return holder[1]

    def m_hyperlinks_Count(self, holder, how, args):
        return {"t": "i4", "v": len(self._links(holder))}

    def m_hyperlinks_Item(self, holder, how, args):
        links = self._links(holder)
        return self.add("hyperlink", links[self.index(args, len(links))])

    def m_hyperlink_Address(self, link, how, args):
        return {"t": "bstr", "v": link[3]}

    def m_hyperlink_SubAddress(self, link, how, args):
        return {"t": "bstr", "v": ""}

    def m_hyperlink_Parent(self, link, how, args):
        return self.add("actionsetting", link)

    def m_actionsetting_Hyperlink(self, link, how, args):
        return self.add("hyperlink", link)

    def m_actionsetting_Parent(self, link, how, args):
        model, start, length, _ = link
        return self.add("textrange", (model, start, start + length, None))

    def m_textrange_Parent(self, r, how, args):
        return self.add("textframe", r[0].shape)

    def m_textframe_Parent(self, s, how, args):
        return self.add("shape", s)

    # Masters, designs and what a slide takes from them. A design is the slide's master page;
    # the office keeps one master per design and no separate title master.
    def m_slide_Design(self, page, how, args):
        return self.add("design", page.MasterPage)

    def m_slide_Master(self, page, how, args):
        return self.add("master", page.MasterPage)

    def m_slide_DisplayMasterShapes(self, page, how, args):
        return self._flag(getattr(page, "IsBackgroundObjectsVisible", True))

    def m_slide_FollowMasterBackground(self, page, how, args):
        return self._flag(self._own_background(page) is None)

    def m_slide_Background(self, page, how, args):
        return self.add("background", page)

    def m_slide_ColorScheme(self, page, how, args):
        return self._scheme(page.MasterPage)

    def m_slide_HeadersFooters(self, page, how, args):
        return self.add("headersfooters", page)

    def m_presentation_SlideMaster(self, doc, how, args):
        masters = doc.getMasterPages()
        if masters.getCount() < 1:
            raise Fail("no master")
        return self.add("master", masters.getByIndex(0))

    def m_presentation_HasTitleMaster(self, doc, how, args):
        return self._flag(False)

    def m_presentation_Designs(self, doc, how, args):
        return self.add("designs", doc.getMasterPages())

    def m_designs_Count(self, masters, how, args):
        return {"t": "i4", "v": masters.getCount()}

    def m_designs_Item(self, masters, how, args):
        return self.add("design", masters.getByIndex(self.index(args, masters.getCount())))

    def m_design_Name(self, master, how, args):
        return {"t": "bstr", "v": master.Name}

    def m_design_Index(self, master, how, args):
        # The position of the master among its document's masters, from 1.
        for doc in self.presentations():
            masters = doc.getMasterPages()
            for i in range(masters.getCount()):
                if masters.getByIndex(i) == master:
                    return {"t": "i4", "v": i + 1}
        return {"t": "i4", "v": 1}

    def m_design_HasTitleMaster(self, master, how, args):
        return self._flag(False)

    def m_design_SlideMaster(self, master, how, args):
        return self.add("master", master)

    def m_master_Name(self, master, how, args):
        return {"t": "bstr", "v": master.Name}

    def m_master_Width(self, master, how, args):
        return self._length(master.Width)

    def m_master_Height(self, master, how, args):
        return self._length(master.Height)

    def m_master_Shapes(self, master, how, args):
        return self.add("shapes", master)

    def m_master_Background(self, master, how, args):
        return self.add("background", master)

    def m_master_ColorScheme(self, master, how, args):
        return self._scheme(master)

    def m_master_HeadersFooters(self, master, how, args):
        return self.add("headersfooters", master)

    @staticmethod
    def _own_background(page):
        try:
            return page.Background
        except Exception:
            return None

    def _background_fill(self, page):
        """The property set that fills a page: its own background, else its master's."""
        own = self._own_background(page)
        if own is None and hasattr(page, "MasterPage"):
            own = self._own_background(page.MasterPage)
        return own

    def _scheme(self, master):
        # The theme's twelve colours (dark 1, light 1, dark 2, light 2, accents 1-6, hyperlink,
        # followed hyperlink) in the automation model's order of eight.
        colors = None
        try:
            for p in master.Theme or ():
                if p.Name == "ColorScheme":
                    colors = list(p.Value)
        except Exception:
            colors = None
        if not colors or len(colors) < 12:
            raise Fail("no colour scheme")
        return self.add("colorscheme", [colors[i] for i in (1, 0, 3, 2, 4, 5, 10, 11)])

    def m_colorscheme_Count(self, colors, how, args):
        return {"t": "i4", "v": len(colors)}

    def m_colorscheme_Colors(self, colors, how, args):
        return self.add("colorformat", colors[self.index(args, len(colors))])

    m_colorscheme_Item = m_colorscheme_Colors

    # A page's background as a range of one: its fill is the page's own or the master's.
    def m_background_Count(self, page, how, args):
        return {"t": "i4", "v": 1}

    def m_background_Item(self, page, how, args):
        self.index(args, 1)
        return self.add("background", page)

    def m_background_Visible(self, page, how, args):
        fill = self._background_fill(page)
        return self._flag(fill is not None and enum_name(fill.FillStyle) != "NONE")

    def m_background_Fill(self, page, how, args):
        fill = self._background_fill(page)
        if fill is None:
            raise Fail("no fill")
        return self.add("fillformat", fill)

    # Headers and footers of a page: the office's own switches and texts.
    def m_headersfooters_DisplayOnTitleSlide(self, page, how, args):
        return self._flag(True)

    def _hf_item(self, page, visible, text, fmt):
        return self.add("hfitem", (page, visible, text, fmt))

    def m_headersfooters_Footer(self, page, how, args):
        return self._hf_item(page, "IsFooterVisible", "FooterText", None)

    def m_headersfooters_Header(self, page, how, args):
        return self._hf_item(page, "IsHeaderVisible", "HeaderText", None)

    def m_headersfooters_SlideNumber(self, page, how, args):
        return self._hf_item(page, "IsPageNumberVisible", None, None)

    def m_headersfooters_DateAndTime(self, page, how, args):
        return self._hf_item(page, "IsDateTimeVisible", "DateTimeText", "DateTimeFormat")

    def m_hfitem_Visible(self, item, how, args):
        page, visible, _, _ = item
        return self._flag(bool(getattr(page, visible, False)))

    def m_hfitem_Text(self, item, how, args):
        page, _, text, _ = item
        return {"t": "bstr", "v": (getattr(page, text, "") or "") if text else ""}

    def m_hfitem_UseFormat(self, item, how, args):
        # A fixed date text is the office's "not a field".
        page, _, _, fmt = item
        return self._flag(fmt is not None and not getattr(page, "IsDateTimeFixed", False))

    def m_hfitem_Format(self, item, how, args):
        # The office's date formats have no counterpart: the first of the model's (1).
        return {"t": "i4", "v": 1}

    # Shapes
    def m_shapes_Count(self, page, how, args):
        return {"t": "i4", "v": page.getCount()}

    def m_shapes_Item(self, page, how, args):
        i = self.index(args, page.getCount())
        shape = page.getByIndex(i)
        # A page's collection holds its shapes in their drawing order.
        self.shape_places[shape] = page.places[i] if isinstance(page, ShapeList) else i
        return self.add("shape", shape)

    # Shape
    def m_shape_Name(self, s, how, args):
        return {"t": "bstr", "v": s.Name}

    def m_shape_Id(self, s, how, args):
        # Names repeat (unnamed shapes all have ""): the number follows the shape itself, the
        # same however it was reached (a slide's shapes, an effect's target).
        return {"t": "i4", "v": self.shape_ids.setdefault(s, len(self.shape_ids) + 1)}

    @staticmethod
    def _type_pair(s):
        """(shape type, placeholder type) of a shape. A slide's own date, footer, header or
        number place whose item the page does not show (a .pptx brings its footers so, the
        page's flag being the master's) holds plain text the office draws on the slide: to the
        model it is a text box, as the master's place of the item stays hidden."""
        kind = s.getShapeType()
        flag = PLACE_FLAGS.get(kind)
        if flag is not None:
            try:
                page = s.getParent()
                if page.supportsService("com.sun.star.drawing.DrawPage") and \
                        not getattr(page, flag) and s.getString().strip() and not any(
                            portion.TextPortionType == "TextField"
                            for para in iter_enum(s.getText())
                            for portion in iter_enum(para)):
                    return (17, 0)
            except Exception:
                pass
        return TYPES.get(kind, (1, 0))

    def m_shape_Type(self, s, how, args):
        # A drawn outline of no preset kind (a .pptx freeform) is a freeform to the model.
        if self._custom_outline(s) is not None:
            return {"t": "i4", "v": 5}
        return {"t": "i4", "v": self._type_pair(s)[0]}

    def _length(self, v):
        return {"t": "r4", "v": v * PT_PER_HMM}

    @staticmethod
    def _unturned_corner(s):
        """The corner of the shape's box before it is turned (0.01 mm). The office places a
        turned shape by where its turned corner lands; the model by its unturned box around
        the same centre."""
        at = s.getPosition()
        if not Office._turn(s):
            return at.X, at.Y
        try:
            m = s.Transformation
            size = s.getSize()
        except Exception:
            return at.X, at.Y
        # The transformation maps the unit square onto the shape: its middle is the centre.
        cx = (m.Line1.Column1 + m.Line1.Column2) / 2.0 + m.Line1.Column3
        cy = (m.Line2.Column1 + m.Line2.Column2) / 2.0 + m.Line2.Column3
        return cx - size.Width / 2.0, cy - size.Height / 2.0

    def m_shape_Left(self, s, how, args):
        return self._length(self._unturned_corner(s)[0])

    def m_shape_Top(self, s, how, args):
        return self._length(self._unturned_corner(s)[1])

    def m_shape_Width(self, s, how, args):
        if how == "p":
            return self._resize(s, **{"width": self._put_length(args)})
        return self._length(s.getSize().Width)

    def m_shape_Height(self, s, how, args):
        if how == "p":
            return self._resize(s, **{"height": self._put_length(args)})
        return self._length(s.getSize().Height)

    @staticmethod
    def _turn(s):
        """The shape's turn in the office's 0.01 degrees counter-clockwise. Lines and shapes of
        points carry their turn in their points, which the model reads as they are drawn: they
        are not turned as a whole."""
        if s.getShapeType() in POINT_SHAPES:
            return 0
        return getattr(s, "RotateAngle", 0) % 36000

    def m_shape_Rotation(self, s, how, args):
        # The model turns clockwise, in degrees.
        return {"t": "r4", "v": ((36000 - self._turn(s)) % 36000) / 100.0}

    def m_shape_ZOrderPosition(self, s, how, args):
        # The office counts from 0, the automation model from 1. A shape of a notes page may
        # answer no order (while the office is busy): its place in its page's collection is it.
        order = getattr(s, "ZOrder", None)
        if order is None:
            order = self.shape_places.get(s)
        if order is None:
            raise Fail("no drawing order")
        return {"t": "i4", "v": order + 1}

    def m_shape_Visible(self, s, how, args):
        return {"t": "i4", "v": -1 if getattr(s, "Visible", True) else 0}

    def m_shape_HasTextFrame(self, s, how, args):
        return {"t": "i4", "v": -1 if hasattr(s, "getText") else 0}

    def m_shape_TextFrame(self, s, how, args):
        if not hasattr(s, "getText"):
            raise Fail("no text frame")
        return self.add("textframe", s)

    def m_shape_PlaceholderFormat(self, s, how, args):
        if self._type_pair(s)[0] != 14:
            raise Fail("no placeholder")
        return self.add("placeholder", s)

    def m_placeholder_Type(self, s, how, args):
        return {"t": "i4", "v": self._type_pair(s)[1]}

    def m_shape_AutoShapeType(self, s, how, args):
        kinds = {"com.sun.star.drawing.RectangleShape": 1, "com.sun.star.drawing.EllipseShape": 9}
        # A rectangle with rounded corners is the model's rounded rectangle.
        if s.getShapeType() == "com.sun.star.drawing.RectangleShape" and self._adjustments(s):
            return {"t": "i4", "v": 5}
        # Placeholders and text boxes are rectangles to the automation model.
        if TYPES.get(s.getShapeType(), (1, 0))[0] in (14, 17):
            return {"t": "i4", "v": 1}
        if s.getShapeType() == "com.sun.star.drawing.CustomShape":
            return self._custom_kind(s)
        if s.getShapeType() not in kinds:
            raise Missing()
        return {"t": "i4", "v": kinds[s.getShapeType()]}

    def m_shape_Fill(self, s, how, args):
        if not hasattr(s, "FillStyle"):
            raise Fail("no fill")
        return self.add("fillformat", s)

    def m_fillformat_Type(self, s, how, args):
        style = s.FillStyle.value
        kinds = {"SOLID": 1, "GRADIENT": 3, "BITMAP": 6, "HATCH": 2}
        return {"t": "i4", "v": kinds.get(style, -2)}

    def m_fillformat_Visible(self, s, how, args):
        return {"t": "i4", "v": 0 if s.FillStyle.value == "NONE" else -1}

    def m_fillformat_ForeColor(self, s, how, args):
        if s.FillStyle.value == "GRADIENT":
            return self.add("colorformat", s.FillGradient.StartColor)
        return self.add("colorformat", s.FillColor)

    def m_fillformat_Transparency(self, s, how, args):
        return {"t": "r4", "v": s.FillTransparence / 100.0}

    def m_colorformat_RGB(self, color, how, args):
        rgb = color & 0xFFFFFF
        return {"t": "i4", "v": (rgb >> 16) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16)}

    def m_colorformat_Type(self, color, how, args):
        return {"t": "i4", "v": 1}

    # A shape's outline, drawing through the office's graphic export, freeform points,
    # connectors and group members.
    def m_shape_Line(self, s, how, args):
        if not hasattr(s, "LineStyle"):
            raise Fail("no line")
        return self.add("lineformat", s)

    def m_shape_Export(self, s, how, args):
        # Path, then the format: a number (2 PNG, 4 WMF, 5 EMF) or an extension's name; a slide
        # takes the picture's width and height in pixels after them, as the model's slides do.
        if not args or args[0]["t"] != "bstr":
            raise Fail("file name")
        kind = args[1]["v"] if len(args) > 1 else 2
        kinds = {2: "image/png", 4: "image/x-wmf", 5: "image/x-emf", "png": "image/png",
                 "wmf": "image/x-wmf", "emf": "image/x-emf", "bmp": "image/bmp"}
        media = kinds.get(kind.lower() if isinstance(kind, str) else int(kind))
        if media is None:
            raise Fail("format")
        path = os.path.abspath(fs_name(args[0]))
        export = self.ctx.ServiceManager.createInstanceWithContext(
            "com.sun.star.drawing.GraphicExportFilter", self.ctx)
        export.setSourceDocument(s)
        options = [prop("URL", file_url(path)), prop("MediaType", media)]
        sized = [int(a.get("v", 0)) for a in args[2:4] if a.get("t") in ("i2", "i4", "int")]
        cut = None
        if not hasattr(s, "getShapeType") and len(sized) == 2 and min(sized) > 0:
            pixels = (prop("PixelWidth", sized[0]), prop("PixelHeight", sized[1]))
            options.append(prop("FilterData", uno.Any("[]com.sun.star.beans.PropertyValue", pixels)))
        elif hasattr(s, "getShapeType") and media == "image/png":
            # The office draws a shape's fill into all but the last column and row of the
            # picture it makes, which the model's picture of the shape fills: a picture a pixel
            # wider and higher is asked for, and that pixel cut off. Its outline it draws into
            # the last column and row: an outlined shape is drawn at its own size, where the
            # outline takes them, as in the model's picture.
            bound = getattr(s, "BoundRect", None) or s.getSize()
            size = (max(1, round(bound.Width * 96 / 2540)), max(1, round(bound.Height * 96 / 2540)))
            outlined = enum_name(getattr(s, "LineStyle", None)) not in ("NONE", None, "")
            cut = None if outlined else size
            grown = 0 if outlined else 1
            pixels = (prop("PixelWidth", size[0] + grown), prop("PixelHeight", size[1] + grown))
            options.append(prop("FilterData", uno.Any("[]com.sun.star.beans.PropertyValue", pixels)))
        if not export.filter(tuple(options)) or not os.path.isfile(path):
            raise Fail("export")
        if cut:
            png_cropped(path, *cut)
        if media == "image/x-emf" and hasattr(s, "getPosition"):
            place_emf_on_slide(path, self._bound_corner(s))
        elif media == "image/x-wmf" and hasattr(s, "getPosition"):
            hold_wmf_drawing(path)
            place_wmf_on_slide(path, self._bound_corner(s))
        return {"t": "empty"}

    m_slide_Export = m_shape_Export

    @staticmethod
    def _own_box(s):
        """The shape's own box on its slide (0.01 mm): a turned shape's is the upright box
        around its turned corners."""
        at, size = s.getPosition(), s.getSize()
        if not Office._turn(s):
            return at.X, at.Y, size.Width, size.Height
        m = s.Transformation
        xs = [m.Line1.Column3 + m.Line1.Column1 * u + m.Line1.Column2 * v for u in (0, 1) for v in (0, 1)]
        ys = [m.Line2.Column3 + m.Line2.Column1 * u + m.Line2.Column2 * v for u in (0, 1) for v in (0, 1)]
        return min(xs), min(ys), max(xs) - min(xs), max(ys) - min(ys)

    def _copied(self, source):
        """The answer of a copy: the office's Windows-metafile picture of the shape, as the
        presentation program puts it on the clipboard (wmf_as_copied)."""
        own = self._own_box(source)
        bound = getattr(source, "BoundRect", None) if hasattr(source, "BoundRect") else None
        corner = (bound.X, bound.Y) if bound is not None else own[:2]
        path = os.path.join(os.path.dirname(os.path.abspath(self.profile)), "copy.wmf")
        export = self.ctx.ServiceManager.createInstanceWithContext(
            "com.sun.star.drawing.GraphicExportFilter", self.ctx)
        export.setSourceDocument(source)
        try:
            if not export.filter((prop("URL", file_url(path)),
                                  prop("MediaType", "image/x-wmf"))) or not os.path.isfile(path):
                raise Fail("copy")
            with open(path, "rb") as f:
                data = f.read()
        finally:
            try:
                os.remove(path)
            except OSError:
                pass
        return {"t": "wmf", "v": wmf_as_copied(wmf_text_as_extended(data), own, corner).hex()}

    def m_shape_Copy(self, s, how, args):
        return self._copied(s)

    def m_textrange_Copy(self, r, how, args):
        """The range's characters alone, in a text shape of the shape's size on a page of the
        office's own drawing, each stretch with the values its characters have where they stand."""
        model, a, b, _ = r
        text = model.full[a:b]
        if not text.strip("\r\v"):
            raise Fail("nothing to copy")
        if self.scratch is None:
            self.scratch = self.desktop.loadComponentFromURL(
                "private:factory/sdraw", "_blank", 0, (prop("Hidden", True),))
        page = self.scratch.getDrawPages().getByIndex(0)
        shape = self.scratch.createInstance("com.sun.star.drawing.TextShape")
        page.add(shape)
        try:
            # Where the shape stands, so that the picture's window is at the shape's place.
            shape.setPosition(model.shape.getPosition())
            shape.setSize(model.shape.getSize())
            shape.TextAutoGrowHeight = True
            shape.TextWordWrap = bool(getattr(model.shape, "TextWordWrap", True))
            body = shape.getText()
            at = body.createTextCursor()
            for part in re.split("([\r\v])", text):
                if part in ("\r", "\v"):
                    # a paragraph's end (0) or a line break (1)
                    body.insertControlCharacter(at, 0 if part == "\r" else 1, False)
                elif part:
                    body.insertString(at, part, False)
            for x, y in model.units("runs", a, b):
                source = model._cursor(x, y)
                if source is None:
                    continue
                target = body.createTextCursor()
                target.gotoStart(False)
                target.goRight(x - a, False)
                target.goRight(y - x, True)
                for name in COPIED_CHARACTER:
                    try:
                        target.setPropertyValue(name, source.getPropertyValue(name))
                    except Exception:
                        pass
            return self._copied(shape)
        finally:
            page.remove(shape)

    @staticmethod
    def _bound_corner(s):
        # The drawn extent's corner (lines reach past the shape's own box), 0.01 mm.
        bound = getattr(s, "BoundRect", None) if hasattr(s, "BoundRect") else None
        if bound is not None:
            return bound.X, bound.Y
        at = s.getPosition()
        return at.X, at.Y

    def _points(self, s):
        """The shape's points in order as (x, y in points, starts a curve), all its polygons."""
        out = []
        bezier = getattr(s, "PolyPolygonBezier", None) if hasattr(s, "PolyPolygonBezier") else None
        if bezier is not None and bezier.Coordinates:
            for coords, flags in zip(bezier.Coordinates, bezier.Flags):
                for i, pt in enumerate(coords):
                    curve = enum_name(flags[i]) == "CONTROL" or (
                        i + 1 < len(coords) and enum_name(flags[i + 1]) == "CONTROL")
                    out.append((pt.X * PT_PER_HMM, pt.Y * PT_PER_HMM, curve))
            return out
        for poly in getattr(s, "PolyPolygon", None) or ():
            for pt in poly:
                out.append((pt.X * PT_PER_HMM, pt.Y * PT_PER_HMM, False))
        return out

    # Segment commands of a custom shape's path, and the count of points each takes.
    OUTLINE_POINTS = {1: 1, 2: 1, 3: 3}  # move to, line to, curve to
    OUTLINE_MARKS = (4, 5, 6, 7)  # close, end, no fill, no stroke

    def _custom_outline(self, s):
        """A custom shape of no preset kind whose path is plain points, as _points gives them;
        None for any other shape or a path of formulas, arcs or other commands."""
        if s.getShapeType() != "com.sun.star.drawing.CustomShape":
            return None
        geometry = {p.Name: p.Value for p in getattr(s, "CustomShapeGeometry", None) or ()}
        if str(geometry.get("Type", "")).lower() not in ("ooxml-non-primitive", "non-primitive"):
            return None
        path = {p.Name: p.Value for p in geometry.get("Path", None) or ()}
        coords = path.get("Coordinates") or ()
        segments = path.get("Segments") or ()
        view = path.get("SubViewSize") or ()
        box = geometry.get("ViewBox", None)
        # The path's own units: its (first) sub-view's size, else the view box.
        width, height = (view[0].Width, view[0].Height) if view else (
            (box.Width, box.Height) if box is not None else (0, 0))
        if not coords or not segments or width <= 0 or height <= 0:
            return None
        pos, size = s.getPosition(), s.getSize()
        values = []
        for pair in coords:
            if pair.First.Type != 0 or pair.Second.Type != 0:
                return None
            values.append((float(pair.First.Value), float(pair.Second.Value)))
        out, at = [], 0
        for segment in segments:
            if segment.Command in self.OUTLINE_MARKS:
                continue
            each = self.OUTLINE_POINTS.get(segment.Command)
            if each is None:
                return None
            for _ in range(max(segment.Count, 1 if segment.Command == 1 else 0)):
                if at + each > len(values):
                    return None
                for k in range(each):
                    x, y = values[at + k]
                    # A curve's first two points are its control points.
                    out.append(((pos.X + x * size.Width / width) * PT_PER_HMM,
                                (pos.Y + y * size.Height / height) * PT_PER_HMM, each == 3 and k < 2))
                at += each
        # As _points: a point starts a curve when it or the next is a control point.
        return [(x, y, control or (i + 1 < len(out) and out[i + 1][2]))
                for i, (x, y, control) in enumerate(out)] or None

    def m_shape_Nodes(self, s, how, args):
        outline = self._custom_outline(s)
        if outline is not None:
            return self.add("nodes", outline)
        if not hasattr(s, "PolyPolygon"):
            raise Fail("no nodes")
        return self.add("nodes", self._points(s))

    def m_nodes_Count(self, points, how, args):
        return {"t": "i4", "v": len(points)}

    def m_nodes_Item(self, points, how, args):
        return self.add("node", points[self.index(args, len(points))])

    def m_node_Points(self, point, how, args):
        return {"t": "r4a", "v": "%.9g %.9g" % (point[0], point[1])}

    def m_node_SegmentType(self, point, how, args):
        # 0 a line, 1 a curve
        return {"t": "i4", "v": 1 if point[2] else 0}

    def m_node_EditingType(self, point, how, args):
        # 0 automatic: the office keeps no editing kind of its own
        return {"t": "i4", "v": 0}

    def m_shape_Connector(self, s, how, args):
        return self._flag(s.getShapeType() == "com.sun.star.drawing.ConnectorShape")

    def m_shape_ConnectorFormat(self, s, how, args):
        if s.getShapeType() != "com.sun.star.drawing.ConnectorShape":
            raise Fail("not a connector")
        return self.add("connector", s)

    def m_connector_Type(self, s, how, args):
        # 1 straight, 2 elbow, 3 curved
        kind = enum_name(getattr(s, "EdgeKind", None))
        return {"t": "i4", "v": {"STANDARD": 2, "CURVE": 3}.get(kind, 1)}

    def m_connector_BeginConnected(self, s, how, args):
        return self._flag(getattr(s, "StartShape", None) is not None)

    def m_connector_EndConnected(self, s, how, args):
        return self._flag(getattr(s, "EndShape", None) is not None)

    def m_connector_BeginConnectedShape(self, s, how, args):
        if getattr(s, "StartShape", None) is None:
            raise Fail("not connected")
        return self.add("shape", s.StartShape)

    def m_connector_EndConnectedShape(self, s, how, args):
        if getattr(s, "EndShape", None) is None:
            raise Fail("not connected")
        return self.add("shape", s.EndShape)

    def m_connector_BeginConnectionSite(self, s, how, args):
        return {"t": "i4", "v": int(getattr(s, "StartGluePointIndex", -1)) + 1}

    def m_connector_EndConnectionSite(self, s, how, args):
        return {"t": "i4", "v": int(getattr(s, "EndGluePointIndex", -1)) + 1}

    def m_shape_ConnectionSiteCount(self, s, how, args):
        try:
            return {"t": "i4", "v": s.getGluePoints().getCount()}
        except Exception:
            return {"t": "i4", "v": 0}

    def m_shape_GroupItems(self, s, how, args):
        if s.getShapeType() != "com.sun.star.drawing.GroupShape":
            raise Fail("not a group")
        return self.add("shapes", s)

    def m_shape_Ungroup(self, s, how, args):
        # The members as a range, the slide left as it is: they stand where an ungrouped
        # group's members would, each on its own.
        if s.getShapeType() != "com.sun.star.drawing.GroupShape":
            raise Fail("not a group")
        return self.add("shapes", s)

    def m_shapes_Regroup(self, members, how, args):
        # Only a range Ungroup gave: its group again.
        if not hasattr(members, "getShapeType") or members.getShapeType() != "com.sun.star.drawing.GroupShape":
            raise Fail("not the members of a group")
        return self.add("shape", members)

    # The office's own shapes by their geometry's name, as the automation model numbers them.
    CUSTOM_KINDS = {"rectangle": 1, "rect": 1, "parallelogram": 2, "trapezoid": 3, "diamond": 4,
                    "round-rectangle": 5, "roundrect": 5, "octagon": 6, "isosceles-triangle": 7,
                    "triangle": 7, "right-triangle": 8, "rttriangle": 8, "ellipse": 9,
                    "hexagon": 10, "cross": 11, "plus": 11, "pentagon": 12, "can": 13,
                    "cube": 14, "right-arrow": 33, "rightarrow": 33, "left-arrow": 34,
                    "leftarrow": 34, "up-arrow": 35, "uparrow": 35, "down-arrow": 36,
                    "downarrow": 36}

    def _custom_kind(self, s):
        kind = ""
        for p in getattr(s, "CustomShapeGeometry", None) or ():
            if p.Name == "Type":
                kind = str(p.Value).lower()
        if kind.startswith("ooxml-"):
            kind = kind[len("ooxml-"):]
        if kind not in self.CUSTOM_KINDS:
            return {"t": "i4", "v": 138}  # a shape of no kind of the model's: "not primitive"
        return {"t": "i4", "v": self.CUSTOM_KINDS[kind]}

    # Adjustments in the automation model's meaning: fractions of the shape's box as its early
    # shapes read them (a rounded rectangle's corner radius over the shorter side, an arrow's
    # head start over its length and shaft edge over its breadth). The office's own shapes
    # keep them in a 21600-unit box; shapes read from .pptx in thousandths of a percent of a
    # side or of the shorter side, by kind.
    def _geometry(self, s):
        kind, values = "", []
        for p in getattr(s, "CustomShapeGeometry", None) or ():
            if p.Name == "Type":
                kind = str(p.Value)
            elif p.Name == "AdjustmentValues":
                for v in p.Value or ():
                    try:
                        values.append(float(v.Value))
                    except (TypeError, ValueError):
                        values.append(None)
        return kind, values

    @staticmethod
    def _ooxml_adjustments(kind, values, width, height):
        short = min(width, height)
        if None in values or not short:
            return []
        v = [x / 100000.0 for x in values]
        # Head lengths and insets are fractions of the shorter side: as a fraction of the
        # length along which the early shapes measure them.
        along_w, along_h = short / width, short / height
        if kind in ("rightArrow", "leftArrow", "upArrow", "downArrow") and len(v) >= 2:
            head = v[1] * (along_w if kind in ("rightArrow", "leftArrow") else along_h)
            shaft = (1.0 - v[0]) / 2.0
            return [1.0 - head if kind in ("rightArrow", "downArrow") else head, shaft]
        if kind in ("parallelogram", "hexagon") and v:
            return [v[0] * along_w]
        return v

    def _adjustments(self, s):
        shape_type = s.getShapeType()
        if shape_type == "com.sun.star.drawing.RectangleShape":
            radius = getattr(s, "CornerRadius", 0) or 0
            size = s.getSize()
            short = min(size.Width, size.Height)
            return [min(radius / float(short), 0.5)] if radius > 0 and short > 0 else []
        if shape_type == "com.sun.star.drawing.ConnectorShape":
            return self._elbow_adjustment(s)
        if shape_type != "com.sun.star.drawing.CustomShape":
            return []
        kind, values = self._geometry(s)
        # A shape of no kind of the model's has none.
        if kind.lower().replace("ooxml-", "", 1) not in self.CUSTOM_KINDS:
            return []
        if kind.startswith("ooxml-"):
            size = s.getSize()
            return self._ooxml_adjustments(kind[len("ooxml-"):], values, float(size.Width),
                                           float(size.Height))
        return [] if None in values else [x / 21600.0 for x in values]

    def _elbow_adjustment(self, s):
        # An elbow's middle segment across the way from its start to its end.
        if enum_name(getattr(s, "EdgeKind", None)) != "STANDARD":
            return []
        points = self._points(s)
        if len(points) == 4:
            (x0, y0, _), (x1, y1, _), (x2, y2, _), (x3, y3, _) = points
            if y0 == y1 and x1 == x2 and y2 == y3 and x3 != x0:
                return [(x1 - x0) / (x3 - x0)]
        return [0.5]

    def m_shape_Adjustments(self, s, how, args):
        return self.add("adjustments", self._adjustments(s))

    def m_adjustments_Count(self, values, how, args):
        return {"t": "i4", "v": len(values)}

    def m_adjustments_Item(self, values, how, args):
        return {"t": "r4", "v": values[self.index(args, len(values))]}

    def _mirrored(self, s, name):
        if s.getShapeType() != "com.sun.star.drawing.CustomShape":
            return self._flag(False)
        for p in getattr(s, "CustomShapeGeometry", None) or ():
            if p.Name == name:
                return self._flag(bool(p.Value))
        return self._flag(False)

    def m_shape_HorizontalFlip(self, s, how, args):
        return self._mirrored(s, "MirroredX")

    def m_shape_VerticalFlip(self, s, how, args):
        return self._mirrored(s, "MirroredY")

    # Sizes put and scaled, and the picture settings of any shape.
    @staticmethod
    def _put_length(args):
        if not args or args[0]["t"] not in ("r4", "i4", "i2", "int"):
            raise Fail("length")
        return max(0, int(round(float(args[0]["v"]) / PT_PER_HMM)))

    def _resize(self, s, width=None, height=None):
        size = s.getSize()
        if width is not None:
            size.Width = width
        if height is not None:
            size.Height = height
        s.setSize(size)
        return {"t": "empty"}

    def _scale(self, s, args, which):
        # Factor, then whether from the picture's own size (-1) or the shape's present one.
        if not args or args[0]["t"] not in ("r4", "i4", "i2", "int"):
            raise Fail("factor")
        factor = float(args[0]["v"])
        original = len(args) > 1 and int(args[1]["v"]) != 0
        size = s.getSize()
        if original:
            graphic = getattr(s, "Graphic", None) if hasattr(s, "Graphic") else None
            # A picture the office has not read yet (a .pptx's) answers the size 0 until
            # asked for its data; its type reads it.
            if graphic is not None:
                getattr(graphic, "MimeType", None)
            own = getattr(graphic, "Size100thMM", None) if graphic is not None else None
            base = None
            if own is not None and own.Width > 0 and own.Height > 0:
                base = own.Width if which == "Width" else own.Height
            else:
                # A picture that carries no resolution answers the size 0: the presentation
                # program takes it at 96 pixels an inch.
                pixels = getattr(graphic, "SizePixel", None) if graphic is not None else None
                if pixels is not None and pixels.Width > 0 and pixels.Height > 0:
                    base = (pixels.Width if which == "Width" else pixels.Height) * 2540.0 / 96
            if base is None:
                raise Fail("no size of its own")
        else:
            base = size.Width if which == "Width" else size.Height
        value = max(1, int(round(base * factor)))
        return self._resize(s, **{which.lower(): value})

    def m_shape_ScaleWidth(self, s, how, args):
        return self._scale(s, args, "Width")

    def m_shape_ScaleHeight(self, s, how, args):
        return self._scale(s, args, "Height")

    def m_shape_PictureFormat(self, s, how, args):
        return self.add("pictureformat", s)

    @staticmethod
    def _picture_only(s):
        # As in the automation model, only a picture answers its picture settings.
        if s.getShapeType() != "com.sun.star.drawing.GraphicObjectShape":
            raise Fail("not a picture")

    def _crop(self, s, side):
        self._picture_only(s)
        crop = getattr(s, "GraphicCrop", None) if hasattr(s, "GraphicCrop") else None
        return self._length(getattr(crop, side, 0) if crop is not None else 0)

    def m_pictureformat_CropLeft(self, s, how, args):
        return self._crop(s, "Left")

    def m_pictureformat_CropTop(self, s, how, args):
        return self._crop(s, "Top")

    def m_pictureformat_CropRight(self, s, how, args):
        return self._crop(s, "Right")

    def m_pictureformat_CropBottom(self, s, how, args):
        return self._crop(s, "Bottom")

    def m_pictureformat_ColorType(self, s, how, args):
        self._picture_only(s)
        # 1 automatic, 2 greys, 3 black and white, 4 washed out
        mode = enum_name(getattr(s, "GraphicColorMode", None)) if hasattr(s, "GraphicColorMode") else None
        return {"t": "i4", "v": {"GREYS": 2, "MONO": 3, "WATERMARK": 4}.get(mode, 1)}

    def m_pictureformat_Brightness(self, s, how, args):
        self._picture_only(s)
        return {"t": "r4", "v": (getattr(s, "AdjustLuminance", 0) + 100) / 200.0}

    def m_pictureformat_Contrast(self, s, how, args):
        self._picture_only(s)
        return {"t": "r4", "v": (getattr(s, "AdjustContrast", 0) + 100) / 200.0}

    def m_pictureformat_TransparentBackground(self, s, how, args):
        return self._flag(False)


    # Shadows: the office keeps an offset, a colour and a clearness, no preset kind (-2).
    def m_shape_Shadow(self, s, how, args):
        if not hasattr(s, "Shadow"):
            raise Fail("no shadow")
        return self.add("shadow", s)

    def m_shadow_Visible(self, s, how, args):
        return self._flag(bool(s.Shadow))

    def m_shadow_Type(self, s, how, args):
        return {"t": "i4", "v": -2}

    def m_shadow_OffsetX(self, s, how, args):
        return self._length(getattr(s, "ShadowXDistance", 0))

    def m_shadow_OffsetY(self, s, how, args):
        return self._length(getattr(s, "ShadowYDistance", 0))

    def m_shadow_ForeColor(self, s, how, args):
        return self.add("colorformat", getattr(s, "ShadowColor", 0))

    def m_shadow_Transparency(self, s, how, args):
        return {"t": "r4", "v": getattr(s, "ShadowTransparence", 0) / 100.0}

    def m_shadow_Obscured(self, s, how, args):
        return self._flag(False)

    # Fill details: the second colour and the kind of a gradient, textures.
    def m_fillformat_BackColor(self, s, how, args):
        if enum_name(s.FillStyle) == "GRADIENT":
            return self.add("colorformat", s.FillGradient.EndColor)
        return self.add("colorformat", s.FillColor)

    def m_fillformat_GradientColorType(self, s, how, args):
        # The office's gradients run between two colours of their own (2).
        if enum_name(s.FillStyle) != "GRADIENT":
            raise Fail("not a gradient")
        return {"t": "i4", "v": 2}

    def _gradient_kind(self, s):
        """(style, variant): 1 horizontal, 2 vertical, 3 diagonal up, 4 diagonal down,
        5 from a corner, 7 from the centre; variants 1-2 by direction, 3-4 mirrored."""
        if enum_name(s.FillStyle) != "GRADIENT":
            raise Fail("not a gradient")
        g = s.FillGradient
        kind = enum_name(g.Style)
        if kind in ("RADIAL", "ELLIPTICAL", "SQUARE", "RECT"):
            centred = 25 < g.XOffset < 75 and 25 < g.YOffset < 75
            return (7 if centred else 5), 1
        angle = (g.Angle // 10) % 360
        # The office's angle turns the colour bands anticlockwise from horizontal.
        style, variant = {0: (1, 1), 180: (1, 2), 90: (2, 1), 270: (2, 2), 45: (3, 1),
                          225: (3, 2), 135: (4, 1), 315: (4, 2)}.get(
            int(round(angle / 45.0)) * 45 % 360, (1, 1))
        if kind == "AXIAL":
            variant = 3
        return style, variant

    def m_fillformat_GradientStyle(self, s, how, args):
        return {"t": "i4", "v": self._gradient_kind(s)[0]}

    def m_fillformat_GradientVariant(self, s, how, args):
        return {"t": "i4", "v": self._gradient_kind(s)[1]}

    def m_fillformat_GradientAngle(self, s, how, args):
        if enum_name(s.FillStyle) != "GRADIENT":
            raise Fail("not a gradient")
        return {"t": "r4", "v": (s.FillGradient.Angle % 3600) / 10.0}

    def m_fillformat_TextureType(self, s, how, args):
        if enum_name(s.FillStyle) != "BITMAP":
            raise Fail("not a texture")
        return {"t": "i4", "v": 2}  # the user's own picture

    def m_fillformat_PresetTexture(self, s, how, args):
        if enum_name(s.FillStyle) != "BITMAP":
            raise Fail("not a texture")
        return {"t": "i4", "v": -2}

    def m_fillformat_TextureTile(self, s, how, args):
        return self._flag(enum_name(getattr(s, "FillBitmapMode", None)) == "REPEAT")

    def m_fillformat_Parent(self, s, how, args):
        if not hasattr(s, "getShapeType"):
            raise Fail("no parent shape")
        return self.add("shape", s)

    # Outlines
    def m_lineformat_Visible(self, s, how, args):
        return self._flag(enum_name(s.LineStyle) != "NONE")

    def m_lineformat_Style(self, s, how, args):
        return {"t": "i4", "v": 1}  # a single line

    def m_lineformat_ForeColor(self, s, how, args):
        return self.add("colorformat", s.LineColor)

    def m_lineformat_Weight(self, s, how, args):
        return self._length(s.LineWidth)

    def m_lineformat_Transparency(self, s, how, args):
        return {"t": "r4", "v": getattr(s, "LineTransparence", 0) / 100.0}

    def m_lineformat_DashStyle(self, s, how, args):
        # 1 solid, 2 square dots, 3 round dots, 4 dash, 5 dash-dot, 6 long dash-dot-dot,
        # 7 long dash, 8 long dash-dot
        if enum_name(s.LineStyle) != "DASH":
            return {"t": "i4", "v": 1}
        d = s.LineDash
        return {"t": "i4", "v": nearest_dash(enum_name(d.Style), d.Dots, d.DotLen, d.Dashes,
                                             d.DashLen, d.Distance, s.LineWidth)}

    def _arrow(self, s, end, what):
        name = (getattr(s, "LineEndName" if end else "LineStartName", "") or "").lower()
        if what == "style":
            # 1 none, 2 triangle, 3 stealth, 4 diamond, 5 oval, 6 open
            if not name:
                v = 1
            elif "line" in name or "open" in name:
                v = 6
            elif "concave" in name or "stealth" in name:
                v = 3
            elif "square" in name or "diamond" in name:
                v = 4
            elif "circle" in name or "oval" in name:
                v = 5
            else:
                v = 2
            return {"t": "i4", "v": v}
        # 1 narrow/short, 2 medium, 3 wide/long: the head's size against the line's
        if not name:
            return {"t": "i4", "v": 2}
        size = getattr(s, "LineEndWidth" if end else "LineStartWidth", 0)
        ratio = size / float(max(s.LineWidth, 26))
        return {"t": "i4", "v": 1 if ratio < 2.5 else 2 if ratio < 4.0 else 3}

    def m_lineformat_BeginArrowheadStyle(self, s, how, args):
        return self._arrow(s, False, "style")

    def m_lineformat_EndArrowheadStyle(self, s, how, args):
        return self._arrow(s, True, "style")

    def m_lineformat_BeginArrowheadWidth(self, s, how, args):
        return self._arrow(s, False, "size")

    def m_lineformat_EndArrowheadWidth(self, s, how, args):
        return self._arrow(s, True, "size")

    # The office scales a head as a whole: its length goes with its width.
    m_lineformat_BeginArrowheadLength = m_lineformat_BeginArrowheadWidth
    m_lineformat_EndArrowheadLength = m_lineformat_EndArrowheadWidth

    # Text frames
    def m_textframe_HasText(self, s, how, args):
        return {"t": "i4", "v": -1 if s.getString() else 0}

    def m_textframe_TextRange(self, s, how, args):
        model = TextModel(self, s)
        return self.add("textrange", (model, 0, len(model.full), None))

    def _distance(self, s, name):
        return self._length(getattr(s, name, 0))

    def m_textframe_MarginLeft(self, s, how, args):
        return self._distance(s, "TextLeftDistance")

    def m_textframe_MarginTop(self, s, how, args):
        return self._distance(s, "TextUpperDistance")

    def m_textframe_MarginRight(self, s, how, args):
        return self._distance(s, "TextRightDistance")

    def m_textframe_MarginBottom(self, s, how, args):
        return self._distance(s, "TextLowerDistance")

    def m_textframe_HorizontalAnchor(self, s, how, args):
        # 1 none, 2 centred
        return {"t": "i4", "v": 2 if enum_name(getattr(s, "TextHorizontalAdjust", None)) == "CENTER"
                else 1}

    def m_textframe_VerticalAnchor(self, s, how, args):
        # 1 top, 3 middle, 4 bottom
        v = {"CENTER": 3, "BOTTOM": 4}.get(enum_name(getattr(s, "TextVerticalAdjust", None)), 1)
        return {"t": "i4", "v": v}

    def m_textframe_Orientation(self, s, how, args):
        # 1 horizontal, 5 downward (vertical writing)
        mode = enum_name(getattr(s, "TextWritingMode", None))
        return {"t": "i4", "v": 5 if mode == "TB_RL" else 1}

    def m_textframe_WordWrap(self, s, how, args):
        return {"t": "i4", "v": -1 if getattr(s, "TextWordWrap", True) else 0}

    def m_textframe_AutoSize(self, s, how, args):
        return {"t": "i4", "v": 1 if getattr(s, "TextAutoGrowHeight", False) else 0}

    # The ruler of a text frame: the indents of its first paragraph's levels and its tab stops.
    def m_textframe_Ruler(self, s, how, args):
        return self.add("ruler", s)

    @staticmethod
    def _first_para(s):
        items = s.getText().createEnumeration()
        return items.nextElement() if items.hasMoreElements() else None

    def m_ruler_Levels(self, s, how, args):
        para = self._first_para(s)
        rules = getattr(para, "NumberingRules", None) if para is not None else None
        if rules is None:
            rules = getattr(s, "NumberingRules", None) if hasattr(s, "NumberingRules") else None
        if rules is None:
            raise Fail("no levels")
        return self.add("levels", rules)

    def m_levels_Count(self, rules, how, args):
        # The automation model has five levels of indents.
        return {"t": "i4", "v": min(5, rules.getCount())}

    def m_levels_Item(self, rules, how, args):
        i = self.index(args, min(5, rules.getCount()))
        return self.add("level", {p.Name: p.Value for p in rules.getByIndex(i)})

    def m_level_FirstMargin(self, rule, how, args):
        return self._length(max(0, rule.get("LeftMargin", 0) + rule.get("FirstLineOffset", 0)))

    def m_level_LeftMargin(self, rule, how, args):
        return self._length(rule.get("LeftMargin", 0))

    def m_ruler_TabStops(self, s, how, args):
        para = self._first_para(s)
        stops = getattr(para, "ParaTabStops", None) if para is not None else None
        return self.add("tabstops", [t for t in stops or () if enum_name(t.Alignment) != "DEFAULT"])

    def m_tabstops_Count(self, stops, how, args):
        return {"t": "i4", "v": len(stops)}

    def m_tabstops_Item(self, stops, how, args):
        return self.add("tabstop", stops[self.index(args, len(stops))])

    def m_tabstop_Type(self, stop, how, args):
        # 1 left, 2 centred, 3 right, 4 decimal
        return {"t": "i4", "v": {"CENTER": 2, "RIGHT": 3, "DECIMAL": 4}.get(enum_name(stop.Alignment), 1)}

    def m_tabstop_Position(self, stop, how, args):
        return self._length(stop.Position)

    # Text ranges: (model, start, end, unit) with offsets into the model's whole text
    def m_textrange_Text(self, r, how, args):
        model, a, b, _ = r
        return {"t": "bstr", "v": model.full[a:b]}

    def m_textrange_Length(self, r, how, args):
        return {"t": "i4", "v": r[2] - r[1]}

    def m_textrange_Start(self, r, how, args):
        return {"t": "i4", "v": r[1] + 1}

    def m_textrange_Count(self, r, how, args):
        model, a, b, unit = r
        if unit is None:
            return {"t": "i4", "v": 1}
        if unit == "characters":
            return {"t": "i4", "v": b - a}
        return {"t": "i4", "v": len(model.units(unit, a, b))}

    def _part(self, r, unit, args):
        model, a, b, _ = r
        if len(args) < 2 or any(x["t"] not in ("i2", "i4", "int") for x in args[:2]):
            raise Fail("start and length")
        first, count = int(args[0]["v"]), int(args[1]["v"])
        if unit == "characters":
            if first == -1:
                return self.add("textrange", (model, a, b, unit))
            if first < 1 or first > max(b - a, 1) or count < 0:
                raise Fail("index out of range")
            s = a + first - 1
            return self.add("textrange", (model, s, min(b, s + count), unit))
        spans = model.units(unit, a, b)
        if first == -1:
            if not spans:
                return self.add("textrange", (model, a, a, unit))
            return self.add("textrange", (model, spans[0][0], spans[-1][1], unit))
        if first < 1 or first > len(spans) or count < 1:
            raise Fail("index out of range")
        last = min(len(spans), first + count - 1)
        return self.add("textrange", (model, spans[first - 1][0], spans[last - 1][1], unit))

    def m_textrange_Paragraphs(self, r, how, args):
        return self._part(r, "paragraphs", args)

    def m_textrange_Runs(self, r, how, args):
        return self._part(r, "runs", args)

    def m_textrange_Lines(self, r, how, args):
        return self._part(r, "lines", args)

    def m_textrange_Characters(self, r, how, args):
        return self._part(r, "characters", args)

    def m_textrange_BoundLeft(self, r, how, args):
        return {"t": "r4", "v": r[0].bounds(r[1], r[2])[0]}

    def m_textrange_BoundTop(self, r, how, args):
        return {"t": "r4", "v": r[0].bounds(r[1], r[2])[1]}

    def m_textrange_BoundWidth(self, r, how, args):
        return {"t": "r4", "v": r[0].bounds(r[1], r[2])[2]}

    def m_textrange_BoundHeight(self, r, how, args):
        return {"t": "r4", "v": r[0].bounds(r[1], r[2])[3]}

    def m_textrange_IndentLevel(self, r, how, args):
        return {"t": "i4", "v": int(r[0].prop(r[1], r[2], "NumberingLevel", 0)) + 1}

    def m_textrange_LanguageID(self, r, how, args):
        return {"t": "i4", "v": r[0].language(r[1], r[2])}

    def m_textrange_Font(self, r, how, args):
        return self.add("font", r)

    def m_textrange_ParagraphFormat(self, r, how, args):
        return self.add("paraformat", r)

    # Fonts of a text range
    def _char(self, r, name, default):
        return r[0].prop(r[1], r[2], name, default)

    def _flag(self, on):
        return {"t": "i4", "v": -1 if on else 0}

    def _complex_range(self, r):
        """Whether the range's text is in a right-to-left script: the model names such text by
        the face it is drawn in, the office's complex-script face."""
        text = r[0].full[r[1]:r[2]]
        return any(0x590 <= ord(c) <= 0x8FF for c in text)

    def m_font_Name(self, r, how, args):
        if self._complex_range(r):
            face = self._char(r, "CharFontNameComplex", "")
            if face:
                return {"t": "bstr", "v": face}
        return {"t": "bstr", "v": self._char(r, "CharFontName", "")}

    def m_font_NameAscii(self, r, how, args):
        return {"t": "bstr", "v": self._char(r, "CharFontName", "")}

    m_font_NameOther = m_font_NameAscii

    def m_font_NameComplexScript(self, r, how, args):
        return {"t": "bstr", "v": self._char(r, "CharFontNameComplex", "")}

    def m_font_NameFarEast(self, r, how, args):
        return {"t": "bstr", "v": self._char(r, "CharFontNameAsian", "")}

    def m_font_Size(self, r, how, args):
        return {"t": "r4", "v": float(self._char(r, "CharHeight", 18.0))}

    def m_font_Bold(self, r, how, args):
        return self._flag(self._char(r, "CharWeight", 100.0) > 100.0)

    def m_font_Italic(self, r, how, args):
        return self._flag(enum_name(self._char(r, "CharPosture", None)) not in ("NONE", None))

    def m_font_Underline(self, r, how, args):
        return self._flag(self._char(r, "CharUnderline", 0) != 0)

    def m_font_Shadow(self, r, how, args):
        return self._flag(self._char(r, "CharShadowed", False))

    def m_font_Emboss(self, r, how, args):
        return self._flag(self._char(r, "CharRelief", 0) == 1)

    def m_font_Subscript(self, r, how, args):
        return self._flag(self._char(r, "CharEscapement", 0) < 0)

    def m_font_Superscript(self, r, how, args):
        return self._flag(self._char(r, "CharEscapement", 0) > 0)

    def m_font_BaselineOffset(self, r, how, args):
        return {"t": "r4", "v": self._char(r, "CharEscapement", 0) / 100.0}

    def m_font_Color(self, r, how, args):
        color = self._char(r, "CharColor", -1)
        return self.add("colorformat", 0 if color == -1 else color)

    def m_font_Embeddable(self, r, how, args):
        return self._flag(True)

    def m_font_Embedded(self, r, how, args):
        return self._flag(False)

    def m_font_AutoRotateNumbers(self, r, how, args):
        return self._flag(False)

    # Paragraph formats of a text range
    def m_paraformat_Alignment(self, r, how, args):
        # 1 left, 2 centred, 3 right, 4 justified
        adjust = self._char(r, "ParaAdjust", 0)
        adjust = {"LEFT": 0, "RIGHT": 1, "BLOCK": 2, "CENTER": 3, "STRETCH": 4}.get(
            enum_name(adjust), adjust)
        return {"t": "i4", "v": {0: 1, 1: 3, 2: 4, 3: 2, 4: 4}.get(adjust, 1)}

    def m_paraformat_TextDirection(self, r, how, args):
        # 1 left to right, 2 right to left
        return {"t": "i4", "v": 2 if self._char(r, "WritingMode", 0) == 1 else 1}

    def m_paraformat_SpaceBefore(self, r, how, args):
        return self._length(self._char(r, "ParaTopMargin", 0))

    def m_paraformat_SpaceAfter(self, r, how, args):
        return self._length(self._char(r, "ParaBottomMargin", 0))

    def m_paraformat_SpaceWithin(self, r, how, args):
        spacing = self._char(r, "ParaLineSpacing", None)
        if spacing is not None and spacing.Mode == 0:
            return {"t": "r4", "v": spacing.Height / 100.0}
        if spacing is not None:
            return self._length(spacing.Height)
        return {"t": "r4", "v": 1.0}

    def m_paraformat_LineRuleWithin(self, r, how, args):
        spacing = self._char(r, "ParaLineSpacing", None)
        return self._flag(spacing is None or spacing.Mode == 0)

    def m_paraformat_LineRuleBefore(self, r, how, args):
        return self._flag(False)

    m_paraformat_LineRuleAfter = m_paraformat_LineRuleBefore

    def m_paraformat_WordWrap(self, r, how, args):
        return self._flag(True)

    def m_paraformat_BaseLineAlignment(self, r, how, args):
        return {"t": "i4", "v": 1}

    def m_paraformat_FarEastLineBreakControl(self, r, how, args):
        return self._flag(True)

    def m_paraformat_HangingPunctuation(self, r, how, args):
        return self._flag(self._char(r, "ParaIsHangingPunctuation", False))

    # Bullets and numbers of a paragraph, from its numbering rules at its level.
    def m_paraformat_Bullet(self, r, how, args):
        return self.add("bullet", r)

    @staticmethod
    def _para_at(model, a):
        for i, (start, end, para, _) in enumerate(model.paras):
            if start <= a < end or a == start or i == len(model.paras) - 1:
                return i
        return None

    def _level_rule(self, model, i):
        """(level, {rule name: value}) of paragraph i, or None without a bullet."""
        para = model.paras[i][2]
        try:
            level = para.NumberingLevel
            rules = para.NumberingRules
        except Exception:
            return None
        if level is None or level < 0 or rules is None or level >= rules.getCount():
            return None
        rule = {p.Name: p.Value for p in rules.getByIndex(level)}
        if rule.get("NumberingType", 5) == 5:
            return None
        return level, rule

    def _bullet(self, r):
        model, a, _, _ = r
        i = self._para_at(model, a)
        found = self._level_rule(model, i) if i is not None else None
        return i, found

    def m_bullet_Visible(self, r, how, args):
        return self._flag(self._bullet(r)[1] is not None)

    def m_bullet_Type(self, r, how, args):
        # 0 none, 1 a character, 2 a number, 3 a picture
        found = self._bullet(r)[1]
        if found is None:
            return {"t": "i4", "v": 0}
        kind = found[1].get("NumberingType", 5)
        return {"t": "i4", "v": 1 if kind == 6 else 3 if kind == 9 else 2}

    def m_bullet_Character(self, r, how, args):
        found = self._bullet(r)[1]
        char = found[1].get("BulletChar", "") if found else ""
        return {"t": "i4", "v": ord(char[0]) if char else 0}

    def m_bullet_RelativeSize(self, r, how, args):
        found = self._bullet(r)[1]
        return {"t": "r4", "v": (found[1].get("BulletRelSize", 100) if found else 100) / 100.0}

    def m_bullet_UseTextColor(self, r, how, args):
        found = self._bullet(r)[1]
        return self._flag(found is None or found[1].get("BulletColor", -1) in (-1, None))

    def m_bullet_UseTextFont(self, r, how, args):
        # The office draws a character bullet in a face of its own, named or not (see
        # _bullet_face); numbers in the text's.
        found = self._bullet(r)[1]
        return self._flag(found is None or found[1].get("NumberingType") != 6)

    def m_bullet_StartValue(self, r, how, args):
        found = self._bullet(r)[1]
        return {"t": "i4", "v": int(found[1].get("StartWith", 1)) if found else 1}

    def m_bullet_Style(self, r, how, args):
        # The automation model's numbered styles by the office's kind and its marks.
        found = self._bullet(r)[1]
        if found is None or found[1].get("NumberingType") in (6, 9):
            return {"t": "i4", "v": -2}
        rule = found[1]
        kind = rule.get("NumberingType")
        both = bool(rule.get("Prefix")) and rule.get("Suffix") == ")"
        mark = "both" if both else {".": "period", ")": "paren", "": "plain"}.get(
            rule.get("Suffix", ""), "period")
        styles = {4: {"period": 3, "paren": 2, "both": 12, "plain": 13},
                  1: {"period": 0, "paren": 9, "both": 8},
                  0: {"period": 1, "paren": 11, "both": 10},
                  3: {"period": 6, "paren": 5, "both": 4},
                  2: {"period": 7}}
        table = styles.get(kind, styles[4])
        return {"t": "i4", "v": table.get(mark, table["period"])}

    def m_bullet_Number(self, r, how, args):
        # The paragraph's number: its start plus the numbered paragraphs of its level before
        # it, counted back to one of a lower level or of another kind.
        i, found = self._bullet(r)
        if found is None:
            return {"t": "i4", "v": 0}
        level, rule = found
        n = int(rule.get("StartWith", 1))
        for k in range(i - 1, -1, -1):
            other = self._level_rule(r[0], k)
            if other is None or other[0] < level:
                break
            if other[0] == level:
                # a list of another kind starts its own count
                if other[1].get("NumberingType") != rule.get("NumberingType"):
                    break
                n += 1
        return {"t": "i4", "v": n}

    def m_bullet_Font(self, r, how, args):
        return self.add("bulletfont", r)

    def m_bulletfont_Name(self, r, how, args):
        found = self._bullet(r)[1]
        font = found[1].get("BulletFont") if found else None
        if font is not None and font.Name:
            # Its own symbol font under its old name the office draws with the font that
            # replaced it.
            name = DRAWN_AS.get(font.Name.replace(" ", "").lower(), font.Name)
        elif found is not None and found[1].get("NumberingType") == 6:
            # A character bullet of no face is drawn in the face the system gives for no name.
            name = self._unnamed_face() or self._char(r, "CharFontName", "")
        else:
            name = self._char(r, "CharFontName", "")
        return {"t": "bstr", "v": name}

    def _unnamed_face(self):
        if not hasattr(self, "unnamed_face"):
            self.unnamed_face = ""
            try:
                self.unnamed_face = subprocess.run(
                    ["fc-match", "-f", "%{family[0]}", ""], stdin=subprocess.DEVNULL,
                    capture_output=True, text=True, timeout=10).stdout.strip()
            except (OSError, subprocess.SubprocessError):
                pass
        return self.unnamed_face

    def m_bulletfont_Color(self, r, how, args):
        found = self._bullet(r)[1]
        color = found[1].get("BulletColor", -1) if found else -1
        if color in (-1, None):
            color = self._char(r, "CharColor", -1)
        return self.add("colorformat", 0 if color == -1 else color)

    def m_bulletfont_Size(self, r, how, args):
        return self.m_font_Size(r, how, args)

    def _device_font(self, name, bold, italic):
        if self.device is None:
            kit = self.ctx.ServiceManager.createInstanceWithContext(
                "com.sun.star.awt.Toolkit", self.ctx)
            self.device = kit.createScreenCompatibleDevice(16, 16)
        fd = FontDescriptor()
        fd.Name = name
        fd.Height = 1000
        fd.Weight = 150.0 if bold else 100.0
        fd.Slant = uno.Enum("com.sun.star.awt.FontSlant", "ITALIC" if italic else "NONE")
        return self.device.getFont(fd)

    def line_height(self, name, bold, italic):
        """The height of a line of one font in ems: its ascent and descent, as the office
        stacks single-spaced lines (1.2 when the font gives no metrics)."""
        key = ("line", name, bold, italic)
        height = self.widths.get(key)
        if height is not None:
            return height
        height = 1.2
        try:
            metric = self._device_font(name, bold, italic).getFontMetric()
            if metric.Ascent + metric.Descent > 0:
                height = (metric.Ascent + metric.Descent) / 1000.0
        except Exception:
            pass
        self.widths[key] = height
        return height

    def char_width(self, name, bold, italic, ch):
        """The width of one character in ems of its font, as the office draws it."""
        key = (name, bold, italic, ch)
        width = self.widths.get(key)
        if width is not None:
            return width
        width = 0.5
        try:
            width = self._device_font(name, bold, italic).getStringWidth(ch) / 1000.0
        except Exception:
            pass
        self.widths[key] = width
        return width

    def handle(self, req):
        if "r" in req:
            if req["r"] != 1:
                self.objects.pop(req["r"], None)
            return {"t": "empty"}
        entry = self.objects.get(req.get("o"))
        if entry is None:
            return {"e": "fail", "m": "no such object"}
        kind, obj = entry
        if "d" in req:
            self.caller_temp = os.fsdecode(bytes.fromhex(req["d"]))
        try:
            return self.call(kind, obj, req.get("n", ""), req.get("k", "g"), req.get("a", []))
        except Missing:
            return {"e": "member"}
        except Fail as f:
            return {"e": "fail", "m": str(f)}
        except Exception as x:  # the office's own errors come back as failed calls
            return {"e": "fail", "m": type(x).__name__}


def watch_parent(office):
    """Ends the office when the process that started this helper is gone, however it ended,
    even while a call into the office is under way."""
    while True:
        time.sleep(0.5)
        if os.getppid() != PARENT:
            office.kill()
            shutil.rmtree(office.profile, ignore_errors=True)
            # The caller's temporary folder around the profile, when nothing else is left in it.
            try:
                os.rmdir(os.path.dirname(os.path.abspath(office.profile)))
            except OSError:
                pass
            os._exit(1)


def main():
    if len(sys.argv) < 2:
        sys.stdout.write(json.dumps({"e": "fail", "m": "profile folder"}) + "\n")
        return 2
    try:
        office = Office(sys.argv[1])
    except Exception as x:
        sys.stdout.write(json.dumps({"e": "fail", "m": str(x)}) + "\n")
        sys.stdout.flush()
        return 1
    try:
        # The caller removes the pipes' sockets when it has to end the office itself.
        sys.stdout.write(json.dumps({"t": "i4", "v": office.proc.pid,
                                     "f": "\n".join(office.files)}) + "\n")
        sys.stdout.flush()
        for line in sys.stdin:
            try:
                req = json.loads(line)
            except ValueError:
                req = None
            if not isinstance(req, dict):
                answer = {"e": "fail", "m": "bad request"}
            elif req.get("q"):
                break
            else:
                answer = office.handle(req)
            sys.stdout.write(json.dumps(answer) + "\n")
            sys.stdout.flush()
    finally:
        office.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
