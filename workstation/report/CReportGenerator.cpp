/*
 * Loads template text into an ordered list of containers, fills their elements by index or name,
 * assigns page numbers and draws single pages to a device, a PDF file or a picture. ParseContainer
 * keeps the list in page order, with the header first, the trailer last and bodies between them;
 * the filling and paging code relies on that. Grids must be filled before Paginate, and Paginate
 * must run before DrawPage, which finds its container through the page ranges stored there. Print
 * calls Paginate itself.
 */
#include "workstation/report/CReportGenerator.h"

#include "platform/AtomicFile.h"
#include "workstation/core/ProgramFiles.h"
#include "workstation/core/TextUtils.h"
#include "workstation/report/CDrawBox.h"
#include "workstation/report/CDrawField.h"
#include "workstation/report/CDrawGrid.h"
#include "workstation/report/CDrawPicture.h"
#include "workstation/report/CPdfDC.h"
#include "workstation/report/CPrinterDC.h"
#include "workstation/report/PrinterQueue.h"
#include "workstation/report/ReportTemplateParser.h"

#include <algorithm>

namespace {

template <typename T>
T* As(CDrawObject* element)
{
    // A null element gives null here, so callers pass a failed lookup straight in and one test
    // covers both a missing element and one of the wrong type.
    return dynamic_cast<T*>(element);
}

// The grids of a container.
std::vector<CDrawGrid*> GridsOf(const CContainer& container)
{
    std::vector<CDrawGrid*> grids;
    for (int i = 0; i < container.GetCount(); ++i) {
        if (auto* grid = As<CDrawGrid>(container.GetAt(i))) {
            grids.push_back(grid);
        }
    }
    return grids;
}

CDrawGrid* GridNamed(const CContainer& container, const std::string& name)
{
    // An element of that name that is not a grid gives null, the same as a missing name.
    return As<CDrawGrid>(container.FindByName(name));
}

} // namespace

void CReportGenerator::SetTitle(const std::string& title)
{
    // Any non-empty title triggers the clearing, even when the new title is equal to it, so the
    // title has to be set before the templates are loaded. While the title is empty, containers
    // loaded earlier survive.
    if (!m_strTitle.empty()) {
        Clear();
    }
    m_strTitle = title;
}

void CReportGenerator::Clear()
{
    // This destroys the containers, so pointers taken from GetContainer are dead afterwards. The
    // error text, image settings and box renderer stay.
    m_containers.clear();
    m_strTitle.clear();
}

int CReportGenerator::ResetObjects()
{
    for (auto& container : m_containers) {
        container->ResetAll();
    }
    return GetContainerCount();
}

CContainer* CReportGenerator::GetContainer(int index) const
{
    // The range is tested on the signed index before the cast, as a negative value would become a
    // huge size_t. Here -1 is simply out of range, while FindObject takes it to mean all
    // containers.
    return index >= 0 && index < GetContainerCount() ? m_containers[static_cast<size_t>(index)].get() : nullptr;
}

CDrawObject* CReportGenerator::ObjectAt(int index, int container) const
{
    const CContainer* c = GetContainer(container);
    return c ? c->GetAt(index) : nullptr;
}

CDrawObject* CReportGenerator::FindObject(const std::string& name, int container) const
{
    // With -1 the containers are searched in page order and the first match wins, so a header
    // element hides a body element of the same name.
    if (container == -1) {
        for (const auto& c : m_containers) {
            if (CDrawObject* found = c->FindByName(name)) {
                return found;
            }
        }
        return nullptr;
    }
    const CContainer* c = GetContainer(container);
    return c ? c->FindByName(name) : nullptr;
}

int CReportGenerator::LoadTemplateFile(const std::string& path)
{
    m_strError.clear();
    std::string data;
    if (ReadProgramFile(ProgramFileKind::ReportTemplate, path, data, &m_strError) != FileReadResult::Ok) {
        // A failed read that left no error text is reported as a missing file, so the caller still
        // gets a message.
        if (m_strError.empty()) {
            m_strError =
                std::string(ProgramFileKindOf(ProgramFileKind::ReportTemplate).what) + " " + path + " is not there";
        }
        return 0;
    }
    std::vector<std::string> lines;
    size_t pos = 0;
    // The test is <= so that whatever follows the last newline also becomes a line, even when it
    // is empty: "a\n" gives "a" and "". At the end of the data, pos becomes size + 1 and the loop
    // stops.
    while (pos <= data.size()) {
        size_t end = data.find('\n', pos);
        if (end == std::string::npos) {
            end = data.size();
        }
        std::string line = data.substr(pos, end - pos);
        // Files with CR LF line ends would otherwise keep a CR at the end of each line.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        pos = end + 1;
    }
    return ParseContainer(lines, kTemplateBody);
}

bool CReportGenerator::CanAddContainer(int type) const
{
    // Any type may come first. This return also keeps front() and back() below from being called
    // on an empty list.
    if (m_containers.empty()) {
        return true;
    }
    // Looking at one end is enough, because ParseContainer puts a header at the front and a
    // trailer at the back.
    if (type == kTemplateHeader) {
        return m_containers.front()->m_nType != kTemplateHeader;
    }
    if (type == kTemplateTrailer) {
        return m_containers.back()->m_nType != kTemplateTrailer;
    }
    return true;
}

int CReportGenerator::ParseContainer(const std::vector<std::string>& lines, int type)
{
    auto container = std::make_unique<CContainer>(type);
    // The container is filled before it joins the list, so a parse error or a template without
    // elements leaves the loaded templates as they were.
    if (!LoadReportObjects(*container, lines, &m_strError)) {
        return 0;
    }
    if (container->GetCount() == 0) {
        return 0;
    }
    if (type == kTemplateHeader) {
        m_containers.insert(m_containers.begin(), std::move(container));
    } else if (type == kTemplateTrailer || m_containers.empty() || m_containers.back()->m_nType != kTemplateTrailer) {
        m_containers.push_back(std::move(container));
    } else {
        // A body loaded after the trailer goes in just before it: header, body, trailer becomes
        // header, body, new body, trailer.
        m_containers.insert(m_containers.end() - 1, std::move(container));
    }
    return 1;
}

int CReportGenerator::LoadContainerLines(const std::vector<std::string>& lines, int type)
{
    if (!CanAddContainer(type)) {
        return 0;
    }
    m_strError.clear();
    return ParseContainer(lines, type);
}

int CReportGenerator::LoadContainerText(const std::string& text, int type)
{
    if (!CanAddContainer(type)) {
        return 0;
    }
    std::vector<std::string> lines;
    SplitIntoLines(text, lines);
    m_strError.clear();
    return ParseContainer(lines, type);
}

int CReportGenerator::LoadContainerFile(const std::string& path, int type)
{
    if (!CanAddContainer(type)) {
        return 0;
    }
    m_strError.clear();
    std::string data;
    if (ReadProgramFile(ProgramFileKind::ReportTemplate, path, data, &m_strError) != FileReadResult::Ok) {
        return 0;
    }
    std::vector<std::string> lines;
    SplitIntoLines(data, lines);
    return ParseContainer(lines, type);
}

int CReportGenerator::FillGridRows(const std::string& gridName, const std::vector<std::string>& rows)
{
    m_strError.clear();
    // With no templates the rows are dropped and the call counts as done, unlike FillGrid and
    // SetGridCell, which return 0 in that case.
    if (m_containers.empty()) {
        return 1;
    }
    const int total = static_cast<int>(rows.size());
    CDrawGrid* headerGrid = nullptr;
    if (m_containers.front()->m_nType == kTemplateHeader) {
        headerGrid = GridNamed(*m_containers.front(), gridName);
    }
    const int h = headerGrid ? headerGrid->GetRowsPerPage() : 0;
    CDrawGrid* bodyGrid = nullptr;
    for (const auto& c : m_containers) {
        if (c->m_nType == kTemplateBody) {
            // The first body with such a grid sets the page capacity used for the trailer's share,
            // although body rows go to the grid in every body.
            if ((bodyGrid = GridNamed(*c, gridName))) {
                break;
            }
        }
    }
    CDrawGrid* trailerGrid = nullptr;
    if (m_containers.back()->m_nType == kTemplateTrailer) {
        trailerGrid = GridNamed(*m_containers.back(), gridName);
    }
    int t = 0;
    if (trailerGrid) {
        const int capacity = trailerGrid->GetRowsPerPage();
        const int bodyCapacity = bodyGrid ? bodyGrid->GetRowsPerPage() : 0;
        // A body grid that holds no row a page leaves no remainder to take:
        // the trailer then takes its full capacity, as without a body grid.
        if (bodyGrid && bodyCapacity > 0) {
            // The trailer takes the rows that would not fill a whole body page. With 25 rows, h =
            // 5, a body capacity of 8 and a trailer capacity of 10, the remainder is 20 % 8 = 4:
            // rows 0 to 4 go to the header, 5 to 20 fill two body pages and 21 to 24 go to the
            // trailer. The max keeps the remainder at 0 when the header has room for more rows
            // than there are.
            t = std::min(capacity, std::max(0, total - h) % bodyCapacity);
        } else {
            t = capacity;
        }
    }
    for (int i = 0; i < total; ++i) {
        const std::string& row = rows[static_cast<size_t>(i)];
        bool placed = false;
        // The header is tested first and wins where the two shares overlap. With 6 rows, h = 5, no
        // body grid and t = 4, rows 0 to 4 go to the header and only row 5 reaches the trailer.
        if (i < h && headerGrid) {
            headerGrid->AddRow(row);
            placed = true;
        } else if (i >= total - t && trailerGrid) {
            trailerGrid->AddRow(row);
            placed = true;
        } else {
            // Each body holding a grid of this name gets the same row, so several such bodies
            // repeat the data rather than share it.
            for (const auto& c : m_containers) {
                if (c->m_nType != kTemplateBody) {
                    continue;
                }
                if (CDrawGrid* grid = GridNamed(*c, gridName)) {
                    grid->AddRow(row);
                    placed = true;
                }
            }
        }
        // Filling stops at the first row without a grid; rows added before it stay in their grids.
        if (!placed) {
            return 0;
        }
    }
    return 1;
}

int CReportGenerator::SetFieldText(const std::string& name, const std::string& text)
{
    m_strError.clear();
    // Only the first element of that name is considered. If it is not a field, the result is 0
    // even when a later container has a field with the same name.
    auto* field = As<CDrawField>(FindObject(name, -1));
    if (!field) {
        return 0;
    }
    field->SetText(text);
    return 1;
}

int CReportGenerator::SetObjectValue(int index, const std::string& text, int container)
{
    CDrawObject* element = ObjectAt(index, container);
    if (!element) {
        return 0;
    }
    // Value and text are separate members: this sets m_strValue, while SetObjectText sets
    // m_strText, which GetObjectText reads back.
    element->m_strValue = text;
    return 1;
}

int CReportGenerator::SetObjectValueByName(const std::string& name, const std::string& text)
{
    m_strError.clear();
    if (m_containers.empty()) {
        return 0;
    }
    CDrawObject* element = FindObject(name, -1);
    if (!element) {
        return 0;
    }
    element->m_strValue = text;
    return 1;
}

// Generates the index-based box setters, which differ only in parameter type and in the box method
// they forward to. Each returns 0 when the index or container leads to no element or the element
// is not a box. A new parameter type needs one more line below and a declaration in the header.
#define CORVELLA_BOX_SETTER(Method, Type, BoxSetter)                                                                   \
    int CReportGenerator::Method(int index, const Type& value, int container)                                          \
    {                                                                                                                  \
        auto* box = As<CDrawBox>(ObjectAt(index, container));                                                          \
        if (!box) {                                                                                                    \
            return 0;                                                                                                  \
        }                                                                                                              \
        box->BoxSetter(value);                                                                                         \
        return 1;                                                                                                      \
    }
CORVELLA_BOX_SETTER(SetBoxWavePrintInfo, WavePrintInfo, SetWavePrintInfo)
CORVELLA_BOX_SETTER(SetBoxFcgParams, FcgPrintParams, SetFcgPrintParams)
CORVELLA_BOX_SETTER(SetBoxHrvParams, HrvPrintParams, SetHrvPrintParams)
CORVELLA_BOX_SETTER(SetBoxHfcgParams, HfcgPrintParams, SetHfcgPrintParams)
CORVELLA_BOX_SETTER(SetBoxStleParams, StlePrintParams, SetStlePrintParams)
CORVELLA_BOX_SETTER(SetBoxQtdParams, QtdPrintParams, SetQtdPrintParams)
CORVELLA_BOX_SETTER(SetBoxHrtParams, HrtPrintParams, SetHrtPrintParams)
#undef CORVELLA_BOX_SETTER

int CReportGenerator::SetBoxWavePrintInfoByName(const std::string& name, const WavePrintInfo& info)
{
    m_strError.clear();
    auto* box = As<CDrawBox>(FindObject(name, -1));
    if (!box) {
        return 0;
    }
    box->SetWavePrintInfo(info);
    return 1;
}

int CReportGenerator::SetObjectText(int index, const std::string& text, int container)
{
    CDrawObject* element = ObjectAt(index, container);
    if (!element) {
        return 0;
    }
    element->m_strText = text;
    return 1;
}

int CReportGenerator::SetPictureFile(int index, const std::string& path, int container)
{
    auto* picture = As<CDrawPicture>(ObjectAt(index, container));
    if (!picture) {
        return 0;
    }
    picture->SetFileName(path);
    return 1;
}

int CReportGenerator::FillGrid(const std::string& gridName, int rows, int columns, const std::string& text)
{
    m_strError.clear();
    if (m_containers.empty()) {
        return 0;
    }
    // Only the first element of that name is filled, in contrast to FillGridRows, which reaches
    // the grids of several containers.
    auto* grid = As<CDrawGrid>(FindObject(gridName, -1));
    if (!grid) {
        return 0;
    }
    grid->Fill(rows, columns, text);
    return 1;
}

int CReportGenerator::SetGridCell(const std::string& gridName, int row, int column, const std::string& text)
{
    m_strError.clear();
    if (m_containers.empty()) {
        return 0;
    }
    auto* grid = As<CDrawGrid>(FindObject(gridName, -1));
    if (!grid) {
        return 0;
    }
    // A result of 0 therefore means either that no such grid was found or that the grid refused
    // the cell.
    return grid->SetCell(row, column, text) ? 1 : 0;
}

bool CReportGenerator::ContainerHasEmptyGrid(const CContainer& container) const
{
    // One grid without rows is enough for true. A container with no grids at all gives false, so a
    // template of plain elements still gets its page.
    for (CDrawGrid* grid : GridsOf(container)) {
        if (grid->GetRowCount() == 0) {
            return true;
        }
    }
    return false;
}

void CReportGenerator::SetGridFirstPage(CContainer& container, int page)
{
    for (CDrawGrid* grid : GridsOf(container)) {
        grid->m_nFirstPage = page;
    }
}

int CReportGenerator::Paginate()
{
    // p is the number of pages given out so far, so the next container starts at p + 1. A header,
    // a body whose grids need 2 and 3 pages and a trailer with rows get pages 1, 2 to 4 and 5, and
    // the result is 5.
    int p = 0;
    for (auto& c : m_containers) {
        if (c->m_nType == kTemplateHeader) {
            // The header comes first in the list, so p is still 0 and its page is 1. Unlike the
            // other types it keeps its page even when one of its grids is empty.
            c->m_nFirstPage = c->m_nLastPage = 1;
            SetGridFirstPage(*c, 1);
            p += 1;
        } else if (c->m_nType == kTemplateTrailer) {
            // A trailer with an empty grid is left out of the report: -1 marks it as having no
            // page and p does not move. This happens when the rows fill the body pages exactly and
            // FillGridRows leaves nothing for the trailer.
            if (ContainerHasEmptyGrid(*c)) {
                c->m_nFirstPage = c->m_nLastPage = -1;
                SetGridFirstPage(*c, -1);
            } else {
                c->m_nFirstPage = c->m_nLastPage = p + 1;
                SetGridFirstPage(*c, p + 1);
                p += 1;
            }
        } else {
            if (ContainerHasEmptyGrid(*c)) {
                c->m_nFirstPage = c->m_nLastPage = -1;
                SetGridFirstPage(*c, -1);
                continue;
            }
            // The body lasts as long as its longest grid. Starting at 1 gives a body without grids
            // one page.
            int d = 1;
            for (CDrawGrid* grid : GridsOf(*c)) {
                d = std::max(d, grid->Paginate());
            }
            c->m_nFirstPage = p + 1;
            SetGridFirstPage(*c, p + 1);
            p += d;
            c->m_nLastPage = p;
        }
    }
    return p;
}

CContainer* CReportGenerator::FindContainerForPage(int page) const
{
    CContainer* found = nullptr;
    for (const auto& c : m_containers) {
        // The test against -1 keeps a left-out container from matching when page itself is -1,
        // since its range runs from -1 to -1.
        if (c->m_nFirstPage <= page && c->m_nLastPage >= page && c->m_nFirstPage != -1) {
            found = c.get();
        }
    }
    return found;
}

ReportSize CReportGenerator::PageUnits(int paperType)
{
    // Sizes are in 1/600 inch, so 4950 by 7008 is 8.25 by 11.68 inches. Types 1 and 3 are types 0
    // and 2 turned sideways. Other values fall back to a sideways page: negative ones to that of
    // type 1, those above 3 to that of type 3.
    switch (paperType) {
    case 0:
        return {4950, 7008};
    case 2:
        return {4299, 6071};
    case 3:
        return {6071, 4299};
    default:
        return paperType < 2 ? ReportSize {7008, 4950} : ReportSize {6071, 4299};
    }
}

void CReportGenerator::DrawElements(CContainer* container, int page, int kind, CReportDC* dc, CPdfDC* pdf,
                                    CReportDC* image)
{
    // A page that belongs to no container draws nothing. DrawPage does not treat this as an error,
    // so a file made for such a page is blank.
    if (!container) {
        return;
    }
    for (int i = 0; i < container->GetCount(); ++i) {
        CDrawObject* element = container->GetAt(i);
        // Draw receives only the page and dc, so the output kind and the PDF or picture device
        // have to be set on the element first. Those devices last for a single DrawPage call,
        // which is why this is repeated for every drawing.
        element->SetOutput(kind, pdf, image);
        if (auto* box = As<CDrawBox>(element)) {
            // The renderer is a borrowed pointer that this class does not delete, so it has to
            // outlive the drawing. It is null until SetBoxContentRenderer is called.
            box->SetContentRenderer(m_boxRenderer);
        }
        element->Draw(page, dc);
    }
}

int CReportGenerator::DrawPage(CReportDC* dc, int page, int kind, const std::string& path)
{
    CContainer* container = FindContainerForPage(page);
    switch (kind) {
    case kOutputDevice:
        if (!dc) {
            return 0;
        }
        // The report resolution is set before any element draws. A device supplies its own
        // vertical resolution; files use 600, which matches the 1/600 inch units of PageUnits.
        SetReportDpi(dc->GetDeviceCaps(kLogPixelsY));
        DrawElements(container, page, kOutputDevice, dc, nullptr, nullptr);
        return 1;
    case kOutputPdf: {
        SetReportDpi(600);
        CPdfDC pdf;
        if (!pdf.OpenFile(path)) {
            m_strError = "cannot write " + path;
            return 0;
        }
        pdf.SetPaperSize(m_nPaperType);
        pdf.BeginPage();
        DrawElements(container, page, kOutputPdf, dc, &pdf, nullptr);
        pdf.EndPage();
        // The result depends on the close as well, so a file that opened but could not be finished
        // gives 0, with the reason passed out through m_strError.
        return pdf.CloseFile(&m_strError) ? 1 : 0;
    }
    case kOutputImage: {
        SetReportDpi(600);
        if (!m_imageMaker) {
            m_strError = "no picture device";
            return 0;
        }
        const ReportSize units = PageUnits(m_nPaperType);
        // Despite the name, the small setting gives the larger picture: type 0 becomes 2475 by
        // 3504 pixels with it and 990 by 1401 without it. The division drops fractions, as in 7008
        // / 5 = 1401.
        const int reduction = m_smallImages ? 2 : 5;
        std::unique_ptr<CImageSurface> image = m_imageMaker(units.cx / reduction, units.cy / reduction);
        if (!image) {
            m_strError = "no picture device";
            return 0;
        }
        // Elements keep drawing in full page units and the mapping shrinks them to the pixel size:
        // with a reduction of 2, the right edge at 4950 lands on 2475. The old mapping is kept so
        // that it can be put back before saving.
        const int previousMode = image->SetMapMode(kMapIsotropic);
        const ReportSize previousWindow = image->SetWindowExt(units.cx, units.cy);
        const ReportSize previousViewport = image->SetViewportExt(units.cx / reduction, units.cy / reduction);
        DrawElements(container, page, kOutputImage, dc, nullptr, image.get());
        image->SetMapMode(previousMode);
        image->SetWindowExt(previousWindow.cx, previousWindow.cy);
        image->SetViewportExt(previousViewport.cx, previousViewport.cy);
        if (!image->SaveImage(path, 100)) {
            m_strError = "cannot write " + path;
            return 0;
        }
        return 1;
    }
    default:
        return 0;
    }
}

int CReportGenerator::Print(CPrinterDC& printer)
{
    // Page ranges are worked out afresh for every job, so rows added since the last Paginate are
    // counted.
    const int pages = Paginate();
    if (!printer.StartDoc(m_strTitle)) {
        return 0;
    }
    for (int page = 1; page <= pages; ++page) {
        if (!printer.StartPage()) {
            // The job opened by StartDoc is still pending here, so it is aborted before leaving;
            // EndDoc is reached only when every page could be started.
            printer.AbortDoc();
            return 0;
        }
        DrawPage(&printer, page, kOutputDevice, "");
        printer.EndPage();
    }
    return printer.EndDoc() ? 1 : 0;
}

int CReportGenerator::PrintToDefaultPrinter()
{
    std::string name;
    if (!DefaultPrinterName(name)) {
        return 0;
    }
    CPrinterDC printer(name);
    // The paper type has to reach the printer before Print opens the job.
    printer.SetPaper(m_nPaperType);
    return Print(printer);
}

int CReportGenerator::GetObjectsCount(int container) const
{
    const CContainer* c = GetContainer(container);
    // A missing container counts as 0, the same as an empty one.
    return c ? c->GetCount() : 0;
}

std::string CReportGenerator::GetObjectName(int index, int container) const
{
    const CDrawObject* element = ObjectAt(index, container);
    return element ? element->m_strName : std::string();
}

std::string CReportGenerator::GetObjectText(int index, int container) const
{
    const CDrawObject* element = ObjectAt(index, container);
    return element ? element->m_strText : std::string();
}

int CReportGenerator::GetObjectTypeByName(const std::string& name, int container) const
{
    const CDrawObject* element = FindObject(name, container);
    return element ? element->m_nType : 0;
}

int CReportGenerator::GetObjectType(int index, int container) const
{
    const CDrawObject* element = ObjectAt(index, container);
    return element ? element->m_nType : 0;
}

int CReportGenerator::GetGridColumnCount(const std::string& name, int container) const
{
    auto* grid = As<CDrawGrid>(FindObject(name, container));
    // -1 stands for a missing element or one that is not a grid, which keeps it apart from a
    // column count of 0.
    return grid ? grid->GetColumnCount() : -1;
}

int CReportGenerator::AddObject(std::unique_ptr<CDrawObject> element, int container)
{
    CContainer* c = GetContainer(container);
    // A null element also gives 0. The element is owned by this call, so it is destroyed when the
    // container is missing.
    if (!c || !element) {
        return 0;
    }
    return c->Add(std::move(element));
}
