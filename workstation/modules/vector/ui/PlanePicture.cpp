/*
 * Renders a plane's orientation figure off screen and returns it as a bitmap, empty when any step
 * fails.
 */
#include "workstation/modules/vector/ui/PlanePicture.h"

#include "workstation/report/CRasterSurface.h"
#include "workstation/reportpages/PlanePictures.h"

#include <wx/image.h>

#include <algorithm>

wxBitmap DrawPlanePictureBitmap(int plane, const wxSize& size)
{
    CRasterSurface surface;
    // An empty size is turned away before a surface is made for it.
    if (size.x <= 0 || size.y <= 0 || !surface.Create(size.x, size.y))
        return wxBitmap();
    surface.FillBackground(Rgb(0, 0, 0));
    print_tvcg::DrawPlanePicture(&surface, ReportRect {0, 0, size.x, size.y}, std::clamp(plane, 0, 2));
    const RgbImage image = surface.Snapshot();
    if (image.IsEmpty())
        return wxBitmap();
    // false leaves the new image uncleared, since the copy fills it next.
    wxImage copy(image.width, image.height, false);
    std::copy(image.pixels.begin(), image.pixels.end(), copy.GetData());
    return wxBitmap(copy);
}
