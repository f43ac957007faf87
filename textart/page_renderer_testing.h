// What the tests ask of the page renderer beyond what the program does (page_renderer.h).
#pragma once

// Puts the page state a process keeps from page to page back as start-up leaves it: the pen, the
// cursor, the sequence parameters and the wrap switch, so that many pages rendered in one process
// each start from the same state.
void ResetPageState();
