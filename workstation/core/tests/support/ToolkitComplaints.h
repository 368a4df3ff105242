#pragma once

// What GTK and GLib complain of while a window test runs.

#include <glib.h>

#include <string>
#include <vector>

// Collects what the toolkit complains of (warnings and criticals of any
// log domain) while it lives, each line with the stage of the trial it came
// in; everything else goes on to the default writer. Under a window manager
// the main frame once laid its MDI notebook out at 2x1 pixels before the
// real size came, and GTK printed criticals on every start.
class ToolkitComplaints {
public:
    ToolkitComplaints()
    {
        // The writer can be set once in a process; it asks for the
        // collector of the moment.
        static bool writerSet = false;
        if (!writerSet) {
            g_log_set_writer_func(&ToolkitComplaints::Write, nullptr, nullptr);
            writerSet = true;
        }
        s_current = this;
    }
    ~ToolkitComplaints() { s_current = nullptr; }
    ToolkitComplaints(const ToolkitComplaints&) = delete;
    ToolkitComplaints& operator=(const ToolkitComplaints&) = delete;

    // Names the stage that later complaints belong to.
    void Stage(const std::string& stage) { m_stage = stage; }
    std::string Text() const { return TextSince(0); }
    // What came after the first `first` complaints.
    std::string TextSince(size_t first) const
    {
        std::string text;
        for (size_t i = first; i < m_messages.size(); ++i)
            text += m_messages[i] + "\n";
        return text;
    }
    size_t Count() const { return m_messages.size(); }

private:
    static GLogWriterOutput Write(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data)
    {
        if (s_current != nullptr && (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) != 0) {
            std::string domain, message;
            for (gsize i = 0; i < count; ++i) {
                const std::string key = fields[i].key;
                if (fields[i].length >= 0 || fields[i].value == nullptr)
                    continue; // only the text fields
                if (key == "GLIB_DOMAIN")
                    domain = static_cast<const char*>(fields[i].value);
                else if (key == "MESSAGE")
                    message = static_cast<const char*>(fields[i].value);
            }
            s_current->m_messages.push_back(s_current->m_stage + ": " + domain + ": " + message);
        }
        return g_log_writer_default(level, fields, count, data);
    }

    static inline ToolkitComplaints* s_current = nullptr;
    std::string m_stage = "start-up";
    std::vector<std::string> m_messages;
};
