// What the program does around a save beyond writing the files: it notices other programs that
// changed them, and keeps the recovery journal in step with what is saved.
#pragma once

namespace vellori {

class SaveWatch {
public:
    virtual ~SaveWatch() = default;
    // True when the files are not as they were loaded or last saved: another program wrote them.
    virtual bool changed_on_disk() = 0;
    // After every save; saved is true when both files were written whole.
    virtual void after_save(bool saved) = 0;
    // The user chose to leave without saving the changes.
    virtual void changes_discarded() = 0;
    // Something the user should know, once, in the message place (null: nothing): that the
    // changes are not being kept safe as they should be.
    virtual const char* take_notice() { return nullptr; }
};

}  // namespace vellori
