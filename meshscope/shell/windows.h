// The viewer's windows, created once at start-up in this order and kept for
// the whole run. The main window fills this in as it creates them; the
// settings and the tool windows reach each other through it.
#pragma once

class TMainForm;
class TViewForm;
class TMessageform;
class TWireForm;
class TFrameForm;
class TAboutBox;
class TDirForm;
class TOptionsForm;
class TSkinForm;
class TPakForm;

struct ViewerWindows {
    TMainForm* mainForm = nullptr;
    TViewForm* viewForm = nullptr;
    TMessageform* messageForm = nullptr;
    TWireForm* wireForm = nullptr;
    TFrameForm* frameForm = nullptr;
    TAboutBox* aboutBox = nullptr;
    TDirForm* dirForm = nullptr;
    TOptionsForm* optionsForm = nullptr;
    TSkinForm* skinForm = nullptr;
    TPakForm* pakForm = nullptr;  // "Packages", made after the others
};

ViewerWindows& Windows();
