// The batch copy behind the action buttons.
#include "Form1.h"

// Placeholder until the batch copy lands.
void Form1::StartRen_Click(int) {}
