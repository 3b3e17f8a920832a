#pragma once
// Named binary records kept together in one binary registry value.
//
// The value carries a check word over its records and is scrambled as a
// whole, so a value that was edited by hand or damaged is refused when it is
// loaded. Neither protects anything: the scramble is fixed and public, and
// the check word only tells a changed value from the one that was written.
#include <cstdint>

#include "engine/ByteString.h"

class QMByteBuffer;
class RegKey;

struct RegBlobRecord {
    ByteString name;
    RegBlobRecord* next = nullptr;
    int32_t dataSize = 0;
    int32_t dataCapacity = 0;
    uint8_t* data = nullptr;

    RegBlobRecord() = default;
    RegBlobRecord(const RegBlobRecord&) = delete;
    RegBlobRecord& operator=(const RegBlobRecord&) = delete;
    ~RegBlobRecord();

    void setName(const char* text);
    // Grows the block to exactly `size` bytes when it is too small.
    void setData(const void* bytes, int32_t size);
};

class RegBlobStore {
public:
    RegBlobStore() = default;
    RegBlobStore(const RegBlobStore&) = delete;
    RegBlobStore& operator=(const RegBlobStore&) = delete;
    ~RegBlobStore();

    void clear();
    // The first record in list order whose name matches ignoring ASCII case.
    RegBlobRecord* find(const char* name) const;
    int32_t recordSize(const char* name) const;
    RegBlobRecord* head() const { return head_; }

    // Makes a missing record from the default, then copies
    // min(destinationSize, record size) bytes out. Always true.
    bool get(const char* name, void* destination, int32_t destinationSize, const void* defaultData,
             int32_t defaultSize);
    // Makes the record when missing and replaces its data. Always true.
    bool set(const char* name, const void* data, int32_t size);

    // Adds the records of the value to those held. False when the value is
    // missing, empty, damaged or cut short; records before a cut stay.
    bool load(RegKey& key, const char* valueName);
    // Undoes the scramble over the stream's bytes in place, checks the check
    // word and reads the records.
    bool decode(QMByteBuffer& stream);
    bool readRecords(QMByteBuffer& stream);

    // Writes every record, head first, as one binary value.
    bool save(RegKey& key, const char* valueName);
    bool writeRecords(QMByteBuffer& stream);
    // Bytes of all records without the check word.
    int64_t serializedSize() const;

    // The byte transform of the stored value: a running one-byte state and the
    // byte's position decide each byte. Exposed for tests that damage a value.
    static void scramble(uint8_t* bytes, int32_t size);
    static void unscramble(uint8_t* bytes, int32_t size);
    static uint32_t checkWord(const uint8_t* bytes, int32_t size);

private:
    RegBlobRecord* add(const char* name);

    RegBlobRecord* head_ = nullptr;
};
