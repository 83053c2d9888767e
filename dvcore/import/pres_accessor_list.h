/*
 * Holds tables of accessor names paired with automation member names, grouped by what is read,
 * called or written. A list produces nothing by itself: its user passes a macro as X, which is
 * expanded once per row, so one list can yield declarations with one X and bodies with another.
 * Accessor names have to stay distinct, while member strings may repeat, as "Count", "Type" and
 * "Item" do. The two fallback numbers belong to the row, not the list: GetLayout has 0 for a
 * missing member and -2 for a null object, GetSlideID has -1 and 0.
 */
#pragma once
// The session's one-member accessors as lists, so that the declarations and the bodies come from
// one place. Integer reads: X(accessor, member, value when the member is missing, value for a
// null object).
#define PD_PPT_LONG_READS(X)                                                \
    X(GetCount, "Count", -1, 0)                                             \
    X(GetGroupItemsCount, "Count", 0, 0)                                    \
    X(GetTabStopsCount, "Count", 0, 0)                                      \
    X(GetLayout, "Layout", 0, -2)                                           \
    X(GetDisplayMasterShapes, "DisplayMasterShapes", -999, 0)              \
    X(GetFollowMasterBackground, "FollowMasterBackground", -999, 0)        \
    X(GetSlideID, "SlideID", -1, 0)                                         \
    X(GetHasTitleMaster, "HasTitleMaster", -999, -999)                      \
    X(GetConnectionSiteCount, "ConnectionSiteCount", 0, -1)                 \
    X(GetConnector, "Connector", 0, -2)                                     \
    X(GetHorizontalFlip, "HorizontalFlip", 0, 0)                            \
    X(GetVerticalFlip, "VerticalFlip", 0, 0)                                \
    X(GetLockAspectRatio, "LockAspectRatio", 0, 0)                          \
    X(GetMediaType, "MediaType", 0, 0)                                      \
    X(GetZOrderPosition, "ZOrderPosition", 0, 0)                            \
    X(GetPlaceholderType, "Type", -1, 0)                                    \
    X(GetVisible, "Visible", -1, 0)                                         \
    X(GetId, "Id", -1, -1)                                                  \
    X(GetBeginArrowheadLength, "BeginArrowheadLength", -1, 0)               \
    X(GetBeginArrowheadStyle, "BeginArrowheadStyle", -1, 0)                 \
    X(GetBeginArrowheadWidth, "BeginArrowheadWidth", -1, 0)                 \
    X(GetEndArrowheadLength, "EndArrowheadLength", -1, 0)                   \
    X(GetEndArrowheadStyle, "EndArrowheadStyle", -1, 0)                     \
    X(GetEndArrowheadWidth, "EndArrowheadWidth", -1, 0)                     \
    X(GetDashStyle, "DashStyle", -1, 0)                                     \
    X(GetSchemeColor, "SchemeColor", -1, 0)                                 \
    X(GetRGB, "RGB", -1, 0)                                                 \
    X(GetGradientColorType, "GradientColorType", -1, 0)                     \
    X(GetGradientStyle, "GradientStyle", -1, 0)                             \
    X(GetGradientVariant, "GradientVariant", -1, 0)                         \
    X(GetPattern, "Pattern", -1, 0)                                         \
    X(GetPresetGradientType, "PresetGradientType", -1, 0)                   \
    X(GetPresetTexture, "PresetTexture", -1, 0)                             \
    X(GetColorType, "ColorType", -1, 0)                                     \
    X(GetTransparentBackground, "TransparentBackground", -1, 0)             \
    X(GetObscured, "Obscured", -1, 0)                                       \
    X(GetExtrusionColorType, "ExtrusionColorType", -999, 0)                 \
    X(GetPerspective, "Perspective", -999, 0)                               \
    X(GetPresetExtrusionDirection, "PresetExtrusionDirection", -999, 0)     \
    X(GetPresetLightingDirection, "PresetLightingDirection", -999, 0)       \
    X(GetPresetLightingSoftness, "PresetLightingSoftness", -999, 0)         \
    X(GetPresetMaterial, "PresetMaterial", -999, 0)                         \
    X(GetPresetThreeDFormat, "PresetThreeDFormat", -999, 0)                 \
    X(GetConnectorType, "Type", -1, 0)                                      \
    X(GetBeginConnected, "BeginConnected", -1, 0)                           \
    X(GetEndConnected, "EndConnected", -1, 0)                               \
    X(GetAdvanceMode, "AdvanceMode", -999, -2)                              \
    X(GetAfterEffect, "AfterEffect", -999, -2)                              \
    X(GetAnimate, "Animate", -999, -2)                                      \
    X(GetAnimateBackground, "AnimateBackground", -999, -2)                  \
    X(GetAnimateTextInReverse, "AnimateTextInReverse", -999, 0)             \
    X(GetAnimationOrder, "AnimationOrder", -999, 0)                         \
    X(GetChartUnitEffect, "ChartUnitEffect", -999, -2)                      \
    X(GetTextLevelEffect, "TextLevelEffect", -999, 0)                       \
    X(GetTextUnitEffect, "TextUnitEffect", -999, 0)                         \
    X(GetHideWhileNotPlaying, "HideWhileNotPlaying", -999, 0)               \
    X(GetLoopUntilStopped, "LoopUntilStopped", -999, 0)                     \
    X(GetPauseAnimation, "PauseAnimation", -999, 0)                         \
    X(GetPlayOnEntry, "PlayOnEntry", -999, 0)                               \
    X(GetRewindMovie, "RewindMovie", -999, 0)                               \
    X(GetStopAfterSlides, "StopAfterSlides", -999, 0)                       \
    X(GetAutoSize, "AutoSize", -1, 0)                                       \
    X(GetHasText, "HasText", -1, 0)                                         \
    X(GetHorizontalAnchor, "HorizontalAnchor", -1, 0)                       \
    X(GetVerticalAnchor, "VerticalAnchor", -1, 0)                           \
    X(GetOrientation, "Orientation", -1, 0)                                 \
    X(GetWordWrap, "WordWrap", -1, 0)                                       \
    X(GetIndentLevel, "IndentLevel", -1, 0)                                 \
    X(GetLanguageID, "LanguageID", -1, 0)                                   \
    X(GetLength, "Length", -1, 0)                                           \
    X(GetStart, "Start", -1, 0)                                             \
    X(GetAutoRotateNumbers, "AutoRotateNumbers", -1, 0)                     \
    X(GetBold, "Bold", -1, 0)                                               \
    X(GetItalic, "Italic", -1, 0)                                           \
    X(GetUnderline, "Underline", -1, 0)                                     \
    X(GetFontShadow, "Shadow", -1, 0)                                       \
    X(GetEmboss, "Emboss", -1, 0)                                           \
    X(GetEmbeddable, "Embeddable", -1, 0)                                   \
    X(GetEmbedded, "Embedded", -1, 0)                                       \
    X(GetSubscript, "Subscript", -1, 0)                                     \
    X(GetSuperscript, "Superscript", -1, 0)                                 \
    X(GetAlignment, "Alignment", -1, 0)                                     \
    X(GetBaseLineAlignment, "BaseLineAlignment", -1, 0)                     \
    X(GetFarEastLineBreakControl, "FarEastLineBreakControl", -1, 0)         \
    X(GetHangingPunctuation, "HangingPunctuation", -1, 0)                   \
    X(GetLineRuleAfter, "LineRuleAfter", -1, 0)                             \
    X(GetLineRuleBefore, "LineRuleBefore", -1, 0)                           \
    X(GetLineRuleWithin, "LineRuleWithin", -1, 0)                           \
    X(GetTextDirection, "TextDirection", -1, 0)                             \
    X(GetCharacter, "Character", -999, 0)                                   \
    X(GetNumber, "Number", -999, 0)                                         \
    X(GetStartValue, "StartValue", -999, 0)                                 \
    X(GetStyle, "Style", -999, 0)                                           \
    X(GetUseTextColor, "UseTextColor", -999, 0)                             \
    X(GetUseTextFont, "UseTextFont", -999, 0)                               \
    X(GetAdvanceOnClick, "AdvanceOnClick", -999, 0)                         \
    X(GetAdvanceOnTime, "AdvanceOnTime", -999, 0)                           \
    X(GetEntryEffect, "EntryEffect", -999, 0)                               \
    X(GetHidden, "Hidden", -999, 0)                                         \
    X(GetSlideShowTransitionSpeed, "Speed", -999, 0)                        \
    X(GetDisplayOnTitleSlide, "DisplayOnTitleSlide", 0, 0)                  \
    X(GetUseFormat, "UseFormat", 0, 0)                                      \
    X(GetFormat, "Format", 0, -1)                                           \
    X(GetSegmentType, "SegmentType", 0, 0)                                  \
    X(GetIndex, "Index", 0, 0)                                              \
    X(GetEffectType, "EffectType", -1, 0)                                   \
    X(GetTextRangeStart, "TextRangeStart", 0, 0)                            \
    X(GetTextRangeLength, "TextRangeLength", 0, 0)                          \
    X(GetParagraph, "Paragraph", 0, 0)                                      \
    X(GetExit, "Exit", -1, 0)                                               \
    X(GetTriggerType, "TriggerType", -1, 0)                                 \
    X(GetRepeatCount, "RepeatCount", 0, 0)                                  \
    X(GetAutoReverse, "AutoReverse", -1, 0)                                 \
    X(GetSmoothStart, "SmoothStart", -1, 0)                                 \
    X(GetSmoothEnd, "SmoothEnd", -1, 0)                                     \
    X(GetRewindAtEnd, "RewindAtEnd", -1, 0)                                 \
    X(GetRestart, "Restart", -1, 0)                                         \
    X(GetDirection, "Direction", -1, 0)                                     \
    X(GetRelative, "Relative", -1, 0)                                       \
    X(GetAdditive, "Additive", -1, 0)                                       \
    X(GetAccumulate, "Accumulate", -1, 0)                                   \
    X(GetProperty, "Property", -1, 0)                                       \
    X(GetSubtype, "Subtype", -1, 0)                                         \
    X(GetReveal, "Reveal", -1, 0)

// Float reads: X(accessor, member).
#define PD_PPT_FLOAT_READS(X)                                                                      \
    X(GetRotation, "Rotation") X(GetWeight, "Weight") X(GetGradientDegree, "GradientDegree")      \
    X(GetTransparency, "Transparency") X(GetBrightness, "Brightness") X(GetContrast, "Contrast")  \
    X(GetCropBottom, "CropBottom") X(GetCropLeft, "CropLeft") X(GetCropTop, "CropTop")            \
    X(GetCropRight, "CropRight") X(GetOffsetX, "OffsetX") X(GetOffsetY, "OffsetY")                \
    X(GetDepth, "Depth") X(GetRotationX, "RotationX") X(GetRotationY, "RotationY")                \
    X(GetMarginBottom, "MarginBottom") X(GetMarginLeft, "MarginLeft")                             \
    X(GetMarginRight, "MarginRight") X(GetMarginTop, "MarginTop")                                 \
    X(GetDefaultSpacing, "DefaultSpacing") X(GetPosition, "Position")                             \
    X(GetFirstMargin, "FirstMargin") X(GetLeftMargin, "LeftMargin")                               \
    X(GetBoundHeight, "BoundHeight") X(GetBoundWidth, "BoundWidth") X(GetBoundLeft, "BoundLeft")  \
    X(GetBoundTop, "BoundTop") X(GetBaselineOffset, "BaselineOffset") X(GetSize, "Size")          \
    X(GetSpaceAfter, "SpaceAfter") X(GetSpaceBefore, "SpaceBefore")                               \
    X(GetSpaceWithin, "SpaceWithin") X(GetRelativeSize, "RelativeSize")                           \
    X(GetAdvanceTime, "AdvanceTime") X(GetDuration, "Duration")                                   \
    X(GetTriggerDelayTime, "TriggerDelayTime") X(GetRepeatDuration, "RepeatDuration")             \
    X(GetTimingSpeed, "Speed") X(GetAccelerate, "Accelerate") X(GetDecelerate, "Decelerate")      \
    X(GetAmount, "Amount") X(GetByX, "ByX") X(GetByY, "ByY") X(GetFromX, "FromX")                 \
    X(GetFromY, "FromY") X(GetToX, "ToX") X(GetToY, "ToY") X(GetBy, "By") X(GetFrom, "From")      \
    X(GetTo, "To")

// String reads: X(accessor, member); the caller frees the string.
#define PD_PPT_STRING_READS(X)                                                                 \
    X(GetSourceFullName, "SourceFullName") X(GetActionVerb, "ActionVerb") X(GetRun, "Run")    \
    X(GetAddress, "Address") X(GetSubAddress, "SubAddress") X(GetNameAscii, "NameAscii")      \
    X(GetNameComplexScript, "NameComplexScript") X(GetNameFarEast, "NameFarEast")             \
    X(GetNameOther, "NameOther") X(GetDisplayName, "DisplayName") X(GetFontName, "FontName")  \
    X(GetPath, "Path") X(GetCommand, "Command") X(GetProgID, "ProgID")

// Object reads: X(accessor, member).
#define PD_PPT_OBJECT_READS(X)                                                                       \
    X(GetBackGround, "Background") X(GetColorScheme, "ColorScheme")                                 \
    X(GetHeadersFooters, "HeadersFooters") X(GetNotesPage, "NotesPage")                             \
    X(GetSlideShowTransition, "SlideShowTransition") X(GetTimeLine, "TimeLine")                     \
    X(GetHyperlinks, "Hyperlinks") X(GetGroupItems, "GroupItems") X(GetLevels, "Levels")            \
    X(GetNodes, "Nodes") X(GetInteractiveSequences, "InteractiveSequences")                         \
    X(GetMainSequence, "MainSequence") X(GetBehaviors, "Behaviors")                                 \
    X(GetActionSettings, "ActionSettings") X(GetAdjustments, "Adjustments") X(GetLine, "Line")      \
    X(GetFill, "Fill") X(GetLinkFormat, "LinkFormat") X(GetConnectorFormat, "ConnectorFormat")      \
    X(GetPictureFormat, "PictureFormat") X(GetPlaceholderFormat, "PlaceholderFormat")               \
    X(GetShadow, "Shadow") X(GetThreeD, "ThreeD") X(GetAnimationSettings, "AnimationSettings")      \
    X(GetTags, "Tags") X(GetParent, "Parent") X(GetHyperlink, "Hyperlink")                          \
    X(GetSoundEffect, "SoundEffect") X(GetSoundFormat, "SoundFormat")                               \
    X(GetPlaySettings, "PlaySettings") X(GetRuler, "Ruler") X(GetTabStops, "TabStops")              \
    X(GetFont, "Font") X(GetParagraphFormat, "ParagraphFormat") X(GetBullet, "Bullet")              \
    X(GetShape, "Shape") X(GetTiming, "Timing") X(GetEffectParameters, "EffectParameters")          \
    X(GetEffectInformation, "EffectInformation") X(GetTriggerShape, "TriggerShape")                 \
    X(GetMotionEffect, "MotionEffect") X(GetColorEffect, "ColorEffect")                             \
    X(GetScaleEffect, "ScaleEffect") X(GetRotationEffect, "RotationEffect")                         \
    X(GetPropertyEffect, "PropertyEffect") X(GetCommandEffect, "CommandEffect")                     \
    X(GetFilterEffect, "FilterEffect") X(GetSetEffect, "SetEffect") X(GetPoints, "Points")        \
    X(GetOLEFormat, "OLEFormat")

// Methods with one VT_I4 index: X(accessor, member).
#define PD_PPT_INDEX_CALLS(X)                                                                  \
    X(CallRangeItem, "Item") X(CallGroupItemsItem, "Item") X(CallTabStopsItem, "Item")        \
    X(CallLevelsItem, "Item") X(CallNodesItem, "Item")                                        \
    X(CallInteractiveSequencesItem, "Item") X(CallMainSequenceItem, "Item")                   \
    X(CallBehaviorsItem, "Item") X(CallActionSettingsItem, "Item") X(CallColors, "Colors")

// Writes: X(accessor, member) by the VARIANT type they send.
#define PD_PPT_FLOAT_WRITES(X)                                                                      \
    X(PutWidth, "Width") X(PutHeight, "Height") X(PutCropTop, "CropTop")                           \
    X(PutCropBottom, "CropBottom") X(PutCropLeft, "CropLeft") X(PutCropRight, "CropRight")         \
    X(PutBrightness, "Brightness") X(PutContrast, "Contrast") X(PutTransparency, "Transparency")
// The list a row stands in fixes the type sent, so moving a row changes the call and not just its
// place. Rotation is written here as a whole number although GetRotation is a float read, so a
// value written this way carries no fraction. "Type" has one writer but two readers,
// GetPlaceholderType and GetConnectorType. In all these lists every line except the last must end
// in a backslash, and a line comment put inside would swallow the rows after it.
#define PD_PPT_LONG_WRITES(X) \
    X(PutLockAspectRatio, "LockAspectRatio") X(PutRotation, "Rotation") X(PutEffectType, "EffectType") \
    X(PutType, "Type")
// These members are written as booleans, but their flags are read back through the integer list,
// so a reader compares numbers, not a bool. "Shadow" has two readers: GetFontShadow takes it as an
// integer flag, while GetShadow takes it as an object. PutShadow sends a flag and so is the
// counterpart of GetFontShadow.
#define PD_PPT_BOOL_WRITES(X) \
    X(PutShadow, "Shadow") X(PutEmboss, "Emboss") X(PutVisible, "Visible")                         \
    X(PutTransparentBackground, "TransparentBackground")
// Methods without arguments: X(accessor, member).
#define PD_PPT_PLAIN_CALLS(X) X(CallDelete, "Delete") X(CallSetShapesDefaultProperties, "SetShapesDefaultProperties")
