#pragma once

class FormOperations;

// The Sfoglia command: the destination picked in the save dialog.
void SfogliaClick(FormOperations &form);
