// Script access to the window controls: class functions and the dialog settings.
#pragma once

namespace rb {

// Registers SETDIALOGESC, SETCENTERONPARENT, SETGRIDSIZE, GETGRIDSIZE, CREATEDLGERROR, the VBX
// functions and the class functions (TDIALOG(), TGET() ...) that answer a fresh object for :New.
void registerControlsFunctions();

}  // namespace rb
