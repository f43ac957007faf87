// Makes the embedded assets usable at start-up: the module library on disk, the text font registered.
#pragma once

// 0: the module library could not be written anywhere (the font is then left alone); 1: it was
// already in the folder of its build in the system directory; 2: written there; 3: written to the
// current directory.
int InstallAssets();
