// The registration file (REGEDIT4 text) two object servers' installers write, for the tests
// that put classes on the machine with olereg as a person's installer does: a chart with two
// verbs, and a graph that converts charts and reads them as they are.
#pragma once

inline const char *const kObjectServers = R"reg(REGEDIT4

[HKEY_CLASSES_ROOT\CLSID\{5A1C0E10-2B3D-4E5F-8091-A2B3C4D5E6F7}]
@="Quendal Chart"
[HKEY_CLASSES_ROOT\CLSID\{5A1C0E10-2B3D-4E5F-8091-A2B3C4D5E6F7}\ProgID]
@="Quendal.Chart.1"
[HKEY_CLASSES_ROOT\CLSID\{5A1C0E10-2B3D-4E5F-8091-A2B3C4D5E6F7}\AuxUserType\2]
@="Chart"
[HKEY_CLASSES_ROOT\CLSID\{5A1C0E10-2B3D-4E5F-8091-A2B3C4D5E6F7}\Verb\0]
@="&Edit,0,2"
[HKEY_CLASSES_ROOT\CLSID\{5A1C0E10-2B3D-4E5F-8091-A2B3C4D5E6F7}\Verb\1]
@="&Open,0,2"

[HKEY_CLASSES_ROOT\CLSID\{6B2D1F21-3C4E-4F60-91A2-B3C4D5E6F708}]
@="Quendal Graph"
[HKEY_CLASSES_ROOT\CLSID\{6B2D1F21-3C4E-4F60-91A2-B3C4D5E6F708}\ProgID]
@="Quendal.Graph.1"
[HKEY_CLASSES_ROOT\CLSID\{6B2D1F21-3C4E-4F60-91A2-B3C4D5E6F708}\Verb\0]
@="&Show,0,2"
[HKEY_CLASSES_ROOT\CLSID\{6B2D1F21-3C4E-4F60-91A2-B3C4D5E6F708}\Conversion\Readwritable\Main]
@="Quendal.Chart.1"
[HKEY_CLASSES_ROOT\CLSID\{6B2D1F21-3C4E-4F60-91A2-B3C4D5E6F708}\Conversion\Readable\Main]
@="Quendal.Chart.1"
)reg";
