#pragma once
// Heap use of the kind a host makes between calls: blocks of many sizes
// taken, filled and given back, so that memory a library freed is handed out
// and written over.
void churnHeap();
