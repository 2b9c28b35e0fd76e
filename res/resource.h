// Resource and control identifiers shared by both builds.
#pragma once

#define IDD_SETTINGS 103
#define IDC_TRANSPARENT_CURSOR 101
#define IDI_CHIBI 109

// The saver's name in the system's screen-saver list.
#define IDS_DESCRIPTION 1

#define IDC_CHECK_SOUND 1007
#define IDC_RADIO_SCREEN 1009
#define IDC_RADIO_BLACK 1010
#define IDC_SIZE_BAR 1013
#define IDC_COUNT_BAR 1016
#define IDC_SPEED_BAR 1017
