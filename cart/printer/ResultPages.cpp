/*
 * Returns 0 at once, drawing and sending nothing.
 */
#include "cart/printer/ThermalLayouts.h"

int PrintST_Map(uint8_t*, const EcgLeadMeasure*)
{
    return 0;
}
