// Freeing a slide's imported timeline.
#include "../model/memory.h"
#include "pres_importer.h"

// Takes an imported timeline apart from the leaves up: each function frees the strings and
// children a record owns before the record itself, because the pointers to them live inside it.
// Null records and arrays are skipped, so a partly filled timeline can be passed in. A value sits
// inside its owner, so just its text is freed and that pointer cleared; the other functions free
// the block they are given and leave the caller's pointer stale.
void FreeImportedAnimValue(ImportedAnimValue* value) {
    if (!value) return;
    PDFree(value->text);
    value->text = nullptr;
}

void FreeImportedPoints(ImportedAnimPoint* points, LONG count) {
    if (!points) return;
    for (LONG i = 0; i < count; ++i) {
        FreeImportedAnimValue(&points[i].value);
        PDFree(points[i].formula);
    }
    PDFree(points);
}

void FreeImportedBehavior(ImportedBehavior* behavior) {
    if (!behavior) return;
    PDFree(behavior->motion.path);
    PDFree(behavior->command.command);
    FreeImportedAnimValue(&behavior->property.from);
    FreeImportedAnimValue(&behavior->property.to);
    FreeImportedPoints(behavior->property.points, behavior->property.pointCount);
    FreeImportedAnimValue(&behavior->set.to);
    PDFree(behavior);
}

void FreeImportedEffects(ImportedEffect** effects, LONG count) {
    if (!effects) return;
    for (LONG i = 0; i < count; ++i) {
        ImportedEffect* effect = effects[i];
        if (!effect) continue;
        PDFree(effect->displayName);
        PDFree(effect->parameters.fontName);
        PDFree(effect->information.playSettings.actionVerb);
        // The array is tested in the loop condition, so a null array with a nonzero count frees no
        // behaviors.
        for (LONG b = 0; effect->behaviors && b < effect->behaviorCount; ++b) FreeImportedBehavior(effect->behaviors[b]);
        PDFree(effect->behaviors);
        PDFree(effect);
    }
    PDFree(effects);
}

void FreeImportedSequences(ImportedSequence** sequences, LONG count) {
    if (!sequences) return;
    for (LONG i = 0; i < count; ++i) {
        if (!sequences[i]) continue;
        FreeImportedEffects(sequences[i]->effects, sequences[i]->effectCount);
        PDFree(sequences[i]);
    }
    PDFree(sequences);
}

void FreeImportedTimeline(ImportedTimeline* timeline) {
    if (!timeline) return;
    FreeImportedEffects(timeline->mainEffects, timeline->mainEffectCount);
    FreeImportedSequences(timeline->sequences, timeline->sequenceCount);
    PDFree(timeline);
}
