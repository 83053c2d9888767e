// The application's host services kept apart from its core: font face sets, the information
// page, the on-demand module table and the two-stage open.
#pragma once

#include "face_charsets.h"
#include "info_page.h"
#include "ondemand_modules.h"
#include "two_stage_open.h"

class CDvApp;

struct CDvHostServices {
    CDvFaceCharsets faces;
    CDvInfoPage infoPage;
    CDvOnDemandModules modules;
    CDvTwoStageOpen twoStage;
};

// Connects the information page to the application's whiteboard and views.
void PDConnectInfoPage(CDvApp& app, CDvInfoPage& page);
