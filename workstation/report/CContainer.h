/*
 * Owns the elements of one report template, in the order they were added, and hands out plain
 * pointers to them. Such a pointer stays good while further elements are added, but ends with
 * RemoveAt for its element or with the container.
 */
#pragma once

// One loaded template: its elements in line order, its kind and the pages
// it prints on.

#include "workstation/report/CDrawObject.h"

#include <memory>
#include <string>
#include <vector>

enum ReportTemplateKind {
    kTemplateBody = 0,
    kTemplateHeader = 1,
    kTemplateTrailer = 2,
};

class CContainer {
public:
    explicit CContainer(int type) : m_nType(type) {}

    // The element must not be null: FindByName and ResetAll use each entry unchecked.
    int Add(std::unique_ptr<CDrawObject> element)
    {
        m_elements.push_back(std::move(element));
        return static_cast<int>(m_elements.size()) - 1;
    }
    CDrawObject* GetAt(int index) const
    {
        return index >= 0 && index < GetCount() ? m_elements[static_cast<size_t>(index)].get() : nullptr;
    }
    int GetCount() const { return static_cast<int>(m_elements.size()); }
    // Results: the first element whose name equals name exactly.
    CDrawObject* FindByName(const std::string& name) const
    {
        for (const auto& element : m_elements) {
            if (element->m_strName == name) {
                return element.get();
            }
        }
        return nullptr;
    }
    void ResetAll()
    {
        for (auto& element : m_elements) {
            element->Reset();
        }
    }
    // Later elements move down by one, so an index Add returned for them no longer fits. An index
    // out of range changes nothing.
    void RemoveAt(int index)
    {
        if (index >= 0 && index < GetCount()) {
            m_elements.erase(m_elements.begin() + index);
        }
    }

    int m_nType = -1;
    int m_nFirstPage = 0;
    int m_nLastPage = 0;

private:
    std::vector<std::unique_ptr<CDrawObject>> m_elements;
};
