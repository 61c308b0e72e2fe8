// The kit's other controls, built on TControl: check boxes, radio menus, list boxes, group
// boxes, page containers and folders, bitmap buttons, meters, bitmaps and scroll bars.
#pragma once

#include "controls/bitmap.h"
#include "controls/btnbmp.h"
#include "controls/checkbox.h"
#include "controls/folder.h"
#include "controls/group.h"
#include "controls/listbox.h"
#include "controls/meter.h"
#include "controls/pages.h"
#include "controls/radio.h"
#include "controls/radmenu.h"
#include "controls/scrollbar.h"
