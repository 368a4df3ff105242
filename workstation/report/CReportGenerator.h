#pragma once

// The report template engine: loads templates into containers of elements,
// lets the report code fill them, assigns templates to pages and draws one
// page at a time on a device, into a PDF file or into a picture file.
//
// A template is a header (first page only), a body (as many pages as its
// grids need) or a trailer (once at the end); there is at most one header
// and one trailer.

#include "workstation/report/BoxPrintParams.h"
#include "workstation/report/CContainer.h"
#include "workstation/report/CImageSurface.h"

#include <memory>
#include <string>
#include <vector>

class CPrinterDC;
class IBoxContentRenderer;

class CReportGenerator {
public:
    CReportGenerator() = default;
    virtual ~CReportGenerator() = default;
    CReportGenerator(const CReportGenerator&) = delete;
    CReportGenerator& operator=(const CReportGenerator&) = delete;

    std::string GetTitle() const { return m_strTitle; }
    // With a title already set, the loaded templates are cleared first.
    void SetTitle(const std::string& title);

    // Reads a template file as a body. Results: 1 loaded; 0 when the file
    // cannot be read (error text says why) or holds no element.
    int LoadTemplateFile(const std::string& path);
    // Spreads rows over the grids of that name: the header grid's page
    // share first, the trailer's last, every other row to each body grid.
    // Results: 1; 0 when a row finds no grid.
    int FillGridRows(const std::string& gridName, const std::vector<std::string>& rows);
    int SetFieldText(const std::string& name, const std::string& text);
    int SetObjectValue(int index, const std::string& text, int container);
    int SetObjectValueByName(const std::string& name, const std::string& text);
    int SetBoxWavePrintInfo(int index, const WavePrintInfo& info, int container);
    int SetBoxWavePrintInfoByName(const std::string& name, const WavePrintInfo& info);
    int SetBoxFcgParams(int index, const FcgPrintParams& params, int container);
    int SetBoxHrvParams(int index, const HrvPrintParams& params, int container);
    int SetBoxHfcgParams(int index, const HfcgPrintParams& params, int container);
    int SetBoxStleParams(int index, const StlePrintParams& params, int container);
    int SetBoxQtdParams(int index, const QtdPrintParams& params, int container);
    int SetBoxHrtParams(int index, const HrtPrintParams& params, int container);
    int SetObjectText(int index, const std::string& text, int container);
    int SetPictureFile(int index, const std::string& path, int container);
    int FillGrid(const std::string& gridName, int rows, int columns, const std::string& text);
    int SetGridCell(const std::string& gridName, int row, int column, const std::string& text);
    // Deletes all templates and the title; the paper type stays.
    void Clear();
    // Results: the number of templates.
    int ResetObjects();

    // Prints every page on the printer device as one job. Results: 1 when
    // the job was handed to the printer queue; 0 otherwise.
    int Print(CPrinterDC& printer);
    // Prints on the default printer queue. Results: 1 printed; 0 when there
    // is no default printer or the job failed.
    int PrintToDefaultPrinter();
    // Draws one page: kind 0 on dc, kind 1 into a one-page PDF file at
    // path, kind 2 into a picture file at path (made by the image maker).
    // Results: 1 drawn (and the file written); 0 otherwise.
    int DrawPage(CReportDC* dc, int page, int kind, const std::string& path);
    // Results: the page count.
    int Paginate();

    int GetContainerCount() const { return static_cast<int>(m_containers.size()); }
    int GetObjectsCount(int container) const;
    std::string GetObjectName(int index, int container) const;
    std::string GetObjectText(int index, int container) const;
    int GetObjectTypeByName(const std::string& name, int container) const;
    int GetObjectType(int index, int container) const;
    int GetGridColumnCount(const std::string& name, int container) const;
    // Results: the element's index; 0 when the container is missing.
    int AddObject(std::unique_ptr<CDrawObject> element, int container);
    int LoadContainerText(const std::string& text, int type);
    int LoadContainerLines(const std::vector<std::string>& lines, int type);
    int LoadContainerFile(const std::string& path, int type);
    void SetErrorMessage(const std::string& text) { m_strError = text; }
    const std::string& GetErrorMessage() const { return m_strError; }
    const std::vector<std::unique_ptr<CContainer>>& GetContainers() const { return m_containers; }
    CContainer* GetContainer(int index) const;

    void SetPaperType(int type) { m_nPaperType = type; }
    int GetPaperType() const { return m_nPaperType; }
    // The "SmallBk" setting: picture pages at half the page units instead
    // of a fifth.
    void SetSmallImages(bool small) { m_smallImages = small; }
    void SetImageSurfaceMaker(ImageSurfaceMaker maker) { m_imageMaker = std::move(maker); }
    void SetBoxContentRenderer(IBoxContentRenderer* renderer) { m_boxRenderer = renderer; }

    // Page size in 1/600 inch for the paper type.
    static ReportSize PageUnits(int paperType);

    CDrawObject* FindObject(const std::string& name, int container) const;

private:
    int ParseContainer(const std::vector<std::string>& lines, int type);
    bool CanAddContainer(int type) const;
    CContainer* FindContainerForPage(int page) const;
    bool ContainerHasEmptyGrid(const CContainer& container) const;
    void SetGridFirstPage(CContainer& container, int page);
    CDrawObject* ObjectAt(int index, int container) const;
    void DrawElements(CContainer* container, int page, int kind, CReportDC* dc, CPdfDC* pdf, CReportDC* image);

    std::string m_strTitle;
    std::vector<std::unique_ptr<CContainer>> m_containers;
    std::string m_strError;
    int m_nPaperType = 0;
    bool m_smallImages = true;
    ImageSurfaceMaker m_imageMaker;
    IBoxContentRenderer* m_boxRenderer = nullptr;
};
