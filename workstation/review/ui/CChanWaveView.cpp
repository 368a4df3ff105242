#include "workstation/review/ui/CChanWaveView.h"

void CChanWaveView::OnScrollPosChanged(int leadSort)
{
    if (onScrollPosChanged)
        onScrollPosChanged(leadSort);
}
