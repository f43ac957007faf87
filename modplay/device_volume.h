// The Volume track bars (positions 1 to 8192) against the wave-out volume (16 bits per channel).
#pragma once

// Sets both channels to position x 8 - 1: position 1 gives 7, position 8192 gives 65,535.
void SetDeviceVolume(int position);

// The left channel's level divided by 8 (0 to 8191); fatal "Could not get volume!" when the volume
// cannot be read. Writing a position and reading it back gives the position minus 1.
int ReadDeviceVolume();
