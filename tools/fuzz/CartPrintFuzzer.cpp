// The cart's print of a stored case over fuzzed case files, as
// cart_print_case renders it: a thermal layout of the review's print (the
// column pages with and without the rhythm strip, the rhythm page, the
// average beats, the ST map) or the USB printer's page in one of its
// languages. The case is the entries of FuzzFiles.h (.ecg, .pace, .lost,
// .over, .app) after three bytes: the first chooses the road, the
// second the speed and gain, the third the columns, strips, rhythm lead,
// the columns' order in time and the strip limit. Without a readable .app
// the average beats and the ST map analyse the case first, and the USB
// page always does. One road an input: the USB page alone costs ten
// thermal layouts. None may crash, hang, leak or read outside a buffer.
#include "tools/fuzz/FuzzFiles.h"
#include "tools/fuzz/StoreFuzzNames.h"

#include "cart/base/CartPaths.h"
#include "cart/base/Settings.h"
#include "cart/printer/PaperRender.h"
#include "cart/printer/UsbPrintPage.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The roads an input's first byte chooses from (modulo their count,
// kCartPrintRoads): the thermal layouts, then the USB page in each printer
// language.
constexpr PaperLayout kLayouts[] = {PaperLayout::Auto, PaperLayout::AutoRhythm, PaperLayout::Rhythm,
                                    PaperLayout::Average, PaperLayout::StMap};
constexpr int kLanguages[] = {kPrintTypePcl3Gui, kPrintTypePcl5, kPrintTypeXqx, kPrintTypeZjs, kPrintTypeHbpl};
constexpr int kLayoutCount = static_cast<int>(std::size(kLayouts));
constexpr int kRoads = kLayoutCount + static_cast<int>(std::size(kLanguages));
static_assert(kRoads == std::size(fuzz::kCartPrintRoads));

struct PrintPlace {
    fuzz::Folder folder;
    std::vector<std::string> names = fuzz::CartCaseNames();

    PrintPlace()
    {
        if (folder.Path().empty())
            return;
        // The statements' texts are the program's own.
        SetCartPath(CartPathId::ProgramDir, CART_RESOURCES_DIR);
        SetCartPath(CartPathId::RuntimeDir, folder.Path() + "/run");
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static PrintPlace place;
    if (size < 3 || place.folder.Path().empty())
        return 0;
    const std::string archive = place.folder.Fill("archive", fuzz::SplitInput(data + 3, size - 3, place.names));
    const int road = data[0] % kRoads;
    const int speed = data[1] % 7;
    const int gain = data[1] / 7 % 7;
    const int choice = data[2];
    g_Settings = DeviceSettings();
    g_Settings.printsyncmode = choice & 1;
    g_Settings.printlength = choice / 2 % 9;

    if (road >= kLayoutCount) {
        std::vector<uint8_t> page;
        std::string job;
        RenderUsbCase(archive, fuzz::kCartCaseName, kLanguages[road - kLayoutCount], UsbPageOptions {}, &page, &job,
                      speed, gain);
        return 0;
    }
    static constexpr int kColumns[] = {2, 3, 4, 6, 12};
    PaperOptions options;
    options.layout = kLayouts[road];
    options.speed = speed;
    options.gain = gain;
    options.columns = kColumns[choice % 5];
    if (options.layout == PaperLayout::AutoRhythm && options.columns == 12)
        options.columns = 4; // no strip under twelve columns
    options.strips = 2 + choice % 6;
    options.rhythmLead = choice % 12;
    options.storedCase = options.layout == PaperLayout::Auto || options.layout == PaperLayout::AutoRhythm ||
                         options.layout == PaperLayout::Rhythm;
    std::vector<uint8_t> paper;
    RenderCasePaper(archive + "/" + fuzz::kCartCaseName, options, &paper);
    return 0;
}
