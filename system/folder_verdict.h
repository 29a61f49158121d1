// Who may change a file or folder, as its rights say, and what the
// installer does with a folder it finds already there: the product folder
// it is to install into, or its own folder under ProgramData. Portable: the
// rights are read by system/folder_rights.h; here is only what they mean.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// Whom an owner or an access entry names, as far as trust goes.
enum class Trustee {
  kAdministrators,    // BUILTIN\Administrators, S-1-5-32-544
  kSystem,            // S-1-5-18
  kTrustedInstaller,  // NT SERVICE\TrustedInstaller
  kCreator,           // CREATOR OWNER or GROUP: whoever makes an entry inside
  kOther,             // anyone else: Users, Everyone, a user's own account
};
// The trustee a SID in its text form ("S-1-5-32-544") stands for.
Trustee trusteeOf(std::string_view sid);

struct AccessEntry {
  Trustee trustee = Trustee::kOther;
  bool allows = true;  // a deny entry only ever takes rights away
  uint32_t mask = 0;   // Windows' access bits
  bool namesOwner = false;  // the entry is for whoever owns it
};

// A file's or folder's rights as the system reports them.
struct RightsFacts {
  bool read = false;  // false: they could not be read at all
  Trustee owner = Trustee::kOther;
  bool hasList = false;        // without a list, everyone may do anything
  bool listProtected = false;  // the list takes nothing from the parent's
  std::vector<AccessEntry> entries;
};

// The access bits that change a file or folder or what is in it: its data
// (or, for a folder, adding to it), deleting it or what it holds, its
// attributes, its rights and its owner; and the generic rights that include
// them.
inline constexpr uint32_t kChangingAccess = 0x0002 | 0x0004 | 0x0010 | 0x0040 | 0x0100 |  // data, append, EA, child, attributes
                                            0x00010000 | 0x00040000 | 0x00080000 |       // DELETE, WRITE_DAC, WRITE_OWNER
                                            0x10000000 | 0x40000000;                    // GENERIC_ALL, GENERIC_WRITE

// Whether the volume keeps what it is given: the owner and the list that
// were set come back. Windows' NTFS does; a FAT memory stick keeps neither;
// Wine keeps no owner and makes a list up from the Unix mode, in which the
// owner is whoever runs, with full control, and only the entry for Everyone
// tells whether anyone else may write.
enum class RightsKept { kYes, kNo };

// Whether anyone but Administrators, SYSTEM and TrustedInstaller may change
// it. An entry for the creator is left aside: only someone who may add to
// the folder is ever a creator there, and that one is judged by its own
// entry. Where the volume keeps no rights, neither does the owner's own
// entry count: that owner is made up.
bool othersMayChange(const RightsFacts& facts, RightsKept kept);

// Whether a file or folder is ours as it stands: unreadable rights never
// are; nobody but Administrators, SYSTEM and TrustedInstaller may change
// it; and where the volume keeps rights, one of them owns it (an owner may
// always give itself any right back), and a `root` folder's list is
// protected from its parent's. Where the volume keeps none, only who may
// change it as the system reports it counts.
bool isOurs(const RightsFacts& facts, RightsKept kept, bool root);

// An existing folder the product is to go into, as found.
struct ExistingFolder {
  bool exists = false;
  bool link = false;        // a junction, symbolic link or mount point
  bool allOurs = false;     // it and every folder and file in it isOurs
  bool holdsFiles = false;  // a file (or a link) anywhere in it
  // An installation of ours names it: the product key's folder, or the
  // list of its files (uninstall.lst) inside it.
  bool namedByUs = false;
};

enum class FolderVerdict {
  kMake,           // none yet: made new with our rights
  kUse,            // ours as it stands
  kTakeOver,       // ours to take: everything in it becomes ours first
  kRefuseLink,     // a link leads elsewhere: never followed
  kRefuseOthers,   // someone else's files, that no installation of ours put there
};
FolderVerdict decideProductFolder(const ExistingFolder& folder);
const char* folderVerdictName(FolderVerdict verdict);
