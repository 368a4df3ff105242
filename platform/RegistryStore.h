#pragma once

// The program's registry key, kept in one file of our own.
//
// Rules:
// 1. Keys are backslash paths below the program's key; "Setting\Hospital"
//    and "SOFTWARE\Norvane\Corvel V2.0.2\Setting\Hospital" name the same key,
//    "" names the program's key itself. A path that starts with "SOFTWARE\"
//    but leads elsewhere is refused. Key and value names compare without
//    regard to ASCII letter case, as the Windows registry does.
// 2. The whole store lives in memory, loaded from its file on first use, and
//    every change rewrites the file atomically (AtomicFile.h, mode 0600). The
//    memory copy changes only after the file holds the change.
// 3. A batch (CRegistryStore::Batch) gathers many changes into one write.
// 4. A damaged file never stops the program: it is moved aside under a new
//    name (never over an older one), the store starts empty, and the problem
//    is kept for the caller to log (TakeLoadReport).
// 5. The file is text, one key or value a line; names and texts are quoted
//    with C-style escapes, so no byte of a value can break the format.
// 6. One mutex guards the store; any thread may call it.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Value types, numbered as the Windows registry numbers them.
enum class RegType : std::uint32_t {
    None = 0,
    String = 1, // REG_SZ: bytes of a text, stored without a terminating zero
    Binary = 3, // REG_BINARY
    Dword = 4,  // REG_DWORD: 4 bytes, little-endian
    Qword = 11, // REG_QWORD: 8 bytes, little-endian
};

struct RegValue {
    RegType type = RegType::None;
    std::string data; // the value's bytes
};

// The program's key below the current user, as the Windows registry spells it.
inline constexpr const char* kProgramRegistryKey = "SOFTWARE\\Norvane\\Corvel V2.0.2";

class CRegistryStore {
public:
    // The program's store, in $XDG_CONFIG_HOME/Norvane/Corvel V2.0.2/ (or
    // ~/.config/Norvane/Corvel V2.0.2/ when that variable is unset).
    static CRegistryStore& Instance();
    // A store kept in folder (tests use their own).
    explicit CRegistryStore(std::string folder);
    CRegistryStore(const CRegistryStore&) = delete;
    CRegistryStore& operator=(const CRegistryStore&) = delete;

    // Moves the store to another folder; the contents are read from there on
    // next use. Tests point the program's store at a temporary folder.
    void SetFolder(const std::string& folder);
    std::string GetFolder() const;
    std::string GetFilePath() const;
    // Result: the folder the program's store uses by default.
    static std::string DefaultFolder();

    // Results: true when the key exists.
    bool KeyExists(const std::string& key);
    // Creates the key and its missing parents. Results: true when it exists afterwards.
    bool CreateKey(const std::string& key);
    // Deletes the key with its subkeys and values. Results: true when it is
    // gone afterwards (also when it never existed); false on a refused path or
    // a failed write.
    bool DeleteKey(const std::string& key);
    // Results: the names of the key's direct subkeys / values, in the order
    // they were created; empty for a missing key.
    std::vector<std::string> EnumSubKeys(const std::string& key);
    std::vector<std::string> EnumValueNames(const std::string& key);

    // Setters create the key when missing. Results: true when the store's file
    // holds the value; false on a refused path or a failed write.
    bool SetValue(const std::string& key, const std::string& name, const RegValue& value);
    bool SetString(const std::string& key, const std::string& name, const std::string& value);
    bool SetDword(const std::string& key, const std::string& name, std::uint32_t value);
    bool SetQword(const std::string& key, const std::string& name, std::uint64_t value);
    bool SetBinary(const std::string& key, const std::string& name, const std::vector<std::uint8_t>& value);
    // Results: true when the value was gone afterwards.
    bool DeleteValue(const std::string& key, const std::string& name);

    // Getters. Results: true with out set when the value exists with that
    // type; false with out untouched otherwise (missing key or value, other type).
    bool GetValue(const std::string& key, const std::string& name, RegValue& out);
    bool GetString(const std::string& key, const std::string& name, std::string& out);
    bool GetDword(const std::string& key, const std::string& name, std::uint32_t& out);
    bool GetQword(const std::string& key, const std::string& name, std::uint64_t& out);
    bool GetBinary(const std::string& key, const std::string& name, std::vector<std::uint8_t>& out);

    // Results: what went wrong loading or saving the store since the last
    // call (a damaged file moved aside, a failed write); empty when nothing did.
    std::string TakeLoadReport();

    // Gathers the changes made while it lives into one write. Commit writes
    // them; the destructor commits what Commit has not. Batches may nest: the
    // outermost one writes.
    class Batch {
    public:
        explicit Batch(CRegistryStore& store);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        // Results: true when the file holds every change of the batch; false
        // when the write failed, and the changes of the batch are then undone.
        bool Commit();

    private:
        CRegistryStore& m_store;
        bool m_open = true;
    };

    struct Key {
        std::string path; // as first spelt, relative to the program's key
        std::vector<std::pair<std::string, RegValue>> values;
    };

private:
    void LoadLocked();
    bool SaveLocked();
    // Runs change on the keys (outside a batch on a copy, kept once saved).
    // change returns 1 when it changed them, 0 when nothing had to change and
    // -1 when refused; unless it returns 1 it leaves them untouched.
    template <typename Change>
    bool Modify(Change change);
    // Runs read under the lock with the key's path below the program's key.
    // Results: false when the key path is refused.
    template <typename Reader>
    bool Read(const std::string& key, Reader read);

    mutable std::mutex m_mutex;
    std::string m_folder;
    bool m_loaded = false;
    std::vector<Key> m_keys; // in creation order
    std::string m_report;
    bool m_writeBlocked = false; // a damaged file could not be moved aside
    int m_batchDepth = 0;
    bool m_batchDirty = false;
    std::vector<Key> m_batchSnapshot;
};
