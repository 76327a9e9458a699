#include "platform/base/AppModule.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/base/RegularFile.h"

// The build's identifier, from the source generated at build time (see
// CMakeLists.txt). Every module of the build compiles the same source.
extern "C" const char velumoBuildIdText[];

namespace {

std::mutex& folderMutex()
{
    static std::mutex mutex;
    return mutex;
}

QString& namedFolder()
{
    static QString folder;
    return folder;
}

std::function<void(const QString&)>& beforeLoadHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

// Bumped whenever the folder changes, so a module tried before looks again.
std::atomic<quint64> folderGeneration{1};

constexpr qsizetype kBuildIdLength = 64;

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// The identifier a module file carries, read from its bytes: the module's
// code must not run before it is known to belong to this build.
QString buildIdIn(QByteArrayView data)
{
    const QByteArrayView marker(AppModule::kBuildIdMarker);
    for (qsizetype at = data.indexOf(marker); at >= 0; at = data.indexOf(marker, at + 1)) {
        const qsizetype start = at + marker.size();
        if (start + kBuildIdLength >= data.size())
            break;
        const QByteArrayView id = data.sliced(start, kBuildIdLength);
        if (std::all_of(id.begin(), id.end(), isHexDigit) && data.at(start + kBuildIdLength) == '\0')
            return QString::fromLatin1(id);
    }
    return {};
}

// Numbers a module file gives may be hostile; sums of them are worked out
// and printed wide enough that none wraps.
using Wide = unsigned __int128;

QString decimal(Wide value)
{
    QString digits;
    do {
        digits.prepend(QLatin1Char(char('0' + int(value % 10))));
        value /= 10;
    } while (value != 0);
    return digits;
}

QString hex(Wide value)
{
    QString digits;
    do {
        digits.prepend(QLatin1Char("0123456789abcdef"[int(value % 16)]));
        value /= 16;
    } while (value != 0);
    return QStringLiteral("0x") + digits;
}

// Whether `size` bytes from `start` lie within `[0, limit)`.
bool fits(Wide start, Wide size, Wide limit)
{
    return start <= limit && size <= limit - start;
}

// The ELF header of the app's own code as the loader mapped it: a module must
// be of the same class, byte order and machine.
const ElfW(Ehdr) & ownHeader()
{
    static const ElfW(Ehdr)* header = [] {
        Dl_info info{};
        ::dladdr(reinterpret_cast<const void*>(&ownHeader), &info);
        return static_cast<const ElfW(Ehdr)*>(info.dli_fbase);
    }();
    return *header;
}

// This machine's relocation kinds the loader treats specially: one whose
// addend it calls as a function, and the relative kind, which it takes the
// leading relocations the dynamic section counts (DT_RELACOUNT) to be
// without looking.
#if defined(__x86_64__)
constexpr quint32 kCalledRelocation = R_X86_64_IRELATIVE;
constexpr quint32 kRelativeRelocation = R_X86_64_RELATIVE;
#elif defined(__aarch64__)
constexpr quint32 kCalledRelocation = R_AARCH64_IRELATIVE;
constexpr quint32 kRelativeRelocation = R_AARCH64_RELATIVE;
#else
constexpr quint32 kCalledRelocation = 0;
constexpr quint32 kRelativeRelocation = 0;
#endif

quint32 relocationType(quint64 info)
{
    return quint32(sizeof(void*) == 8 ? ELF64_R_TYPE(info) : ELF32_R_TYPE(info));
}

quint64 relocationSymbol(quint64 info)
{
    return sizeof(void*) == 8 ? ELF64_R_SYM(info) : ELF32_R_SYM(info);
}

// 64-bit systems all keep relocation addends in the table (RELA); 32-bit ones
// keep them in place (REL). The loader asserts the kind it knows.
constexpr bool kHostUsesRela = sizeof(void*) == 8;

// The app's modules map a few hundred kilobytes; a module that asks the
// loader for more address space than this, or a table longer than this, is
// damaged.
constexpr Wide kMaxImageBytes = Wide(1) << 30;
constexpr quint64 kMaxTableEntries = 1u << 20;

// A module file's layout as the dynamic loader will use it: its header, the
// segments it maps, and the dynamic section the loader reads from the mapped
// image. Every address and size the loader follows before the module's own
// code runs is checked to lie within the image (and, where the loader reads
// it, within the file), so that a damaged or crafted module is refused here
// instead of making the loader read or write outside the module.
class ModuleLayout {
public:
    explicit ModuleLayout(QByteArrayView data)
        : m_data(data)
    {
    }

    // What is wrong, empty when nothing is.
    QString problem()
    {
        if (QString p = headerProblem(); !p.isEmpty())
            return p;
        if (QString p = segmentProblem(); !p.isEmpty())
            return p;
        return dynamicProblem();
    }

private:
    struct Load {
        Wide vaddr, memsz, offset, filesz;
        quint32 flags;
    };

    template <typename T>
    T at(Wide offset) const
    {
        T value;
        std::memcpy(&value, m_data.data() + qsizetype(offset), sizeof value);
        return value;
    }

    Wide size() const { return Wide(m_data.size()); }

    QString headerProblem()
    {
        if (m_data.size() < qsizetype(sizeof(ElfW(Ehdr))))
            return QStringLiteral("its header is cut short");
        m_header = at<ElfW(Ehdr)>(0);
        const ElfW(Ehdr)& own = ownHeader();
        if (m_header.e_ident[EI_CLASS] != own.e_ident[EI_CLASS] || m_header.e_ident[EI_DATA] != own.e_ident[EI_DATA]
            || m_header.e_machine != own.e_machine)
            return QStringLiteral("it is not a library for this machine");
        if (m_header.e_type != ET_DYN)
            return QStringLiteral("it is not a library");
        if (m_header.e_phentsize != sizeof(ElfW(Phdr)) || m_header.e_phnum == 0)
            return QStringLiteral("its program headers are damaged");
        if (!fits(m_header.e_phoff, Wide(m_header.e_phnum) * m_header.e_phentsize, size()))
            return QStringLiteral("it is cut short before its program headers end (%1 of %2 bytes)")
                .arg(decimal(size()), decimal(Wide(m_header.e_phoff) + Wide(m_header.e_phnum) * m_header.e_phentsize));
        if (m_header.e_shoff != 0 && !fits(m_header.e_shoff, Wide(m_header.e_shnum) * m_header.e_shentsize, size()))
            return QStringLiteral("it is cut short before its section headers end (%1 of %2 bytes)")
                .arg(decimal(size()), decimal(Wide(m_header.e_shoff) + Wide(m_header.e_shnum) * m_header.e_shentsize));
        return {};
    }

    ElfW(Phdr) segment(int i) const { return at<ElfW(Phdr)>(Wide(m_header.e_phoff) + Wide(i) * sizeof(ElfW(Phdr))); }

    static QString segmentDamaged(const char* what, const ElfW(Phdr) & s)
    {
        return QStringLiteral("its program headers are damaged: the %1 segment at %2 (%3 bytes, %4 in the file at byte "
                              "%5) lies outside the module")
            .arg(QLatin1String(what), hex(s.p_vaddr), decimal(s.p_memsz), decimal(s.p_filesz), decimal(s.p_offset));
    }

    QString segmentProblem()
    {
        for (int i = 0; i < m_header.e_phnum; ++i) {
            const ElfW(Phdr) s = segment(i);
            if (s.p_type != PT_LOAD)
                continue;
            if (!fits(s.p_offset, s.p_filesz, size()))
                return QStringLiteral("it is cut short: a segment ends at byte %1 of a file of %2 bytes")
                    .arg(decimal(Wide(s.p_offset) + s.p_filesz), decimal(size()));
            const bool alignOk = s.p_align <= 1 || (s.p_align & (s.p_align - 1)) == 0;
            const Wide previousEnd = m_loads.empty() ? 0 : m_loads.back().vaddr + m_loads.back().memsz;
            if (s.p_filesz > s.p_memsz || !alignOk || Wide(s.p_vaddr) < previousEnd
                || !fits(s.p_vaddr, s.p_memsz, kMaxImageBytes))
                return segmentDamaged("loadable", s);
            m_loads.push_back({s.p_vaddr, s.p_memsz, s.p_offset, s.p_filesz, s.p_flags});
        }
        if (m_loads.empty())
            return QStringLiteral("its program headers are damaged: it maps nothing");
        for (int i = 0; i < m_header.e_phnum; ++i) {
            const ElfW(Phdr) s = segment(i);
            switch (s.p_type) {
            case PT_DYNAMIC:
                if (m_dynamic.p_type == PT_DYNAMIC || s.p_filesz == 0 || s.p_filesz > s.p_memsz
                    || fileOffset(s.p_vaddr, s.p_filesz) != std::optional<Wide>(s.p_offset)
                    || !inImage(s.p_vaddr, s.p_memsz))
                    return segmentDamaged("dynamic", s);
                m_dynamic = s;
                break;
            case PT_TLS:
                if (s.p_filesz > s.p_memsz || (s.p_align > 1 && (s.p_align & (s.p_align - 1)) != 0)
                    || (s.p_filesz != 0 && fileOffset(s.p_vaddr, s.p_filesz) != std::optional<Wide>(s.p_offset)))
                    return segmentDamaged("thread-local", s);
                break;
            case PT_GNU_RELRO:
                if (!inImage(s.p_vaddr, s.p_memsz, PF_W))
                    return segmentDamaged("read-only-after-relocation", s);
                break;
            case PT_PHDR:
            case PT_NOTE:
            case PT_GNU_PROPERTY:
            case PT_GNU_EH_FRAME:
                if (!inImage(s.p_vaddr, s.p_memsz))
                    return segmentDamaged("header, note or unwind", s);
                break;
            case PT_GNU_STACK:
                if (s.p_flags & PF_X)
                    return QStringLiteral("it asks for an executable stack");
                break;
            default:
                break;
            }
        }
        if (m_dynamic.p_type != PT_DYNAMIC)
            return QStringLiteral("its program headers are damaged: it has no dynamic section");
        return {};
    }

    // Whether `[address, address + bytes)` lies within one mapped segment
    // (with all of `flags`).
    bool inImage(Wide address, Wide bytes, quint32 flags = 0) const
    {
        return std::any_of(m_loads.begin(), m_loads.end(), [&](const Load& l) {
            return (l.flags & flags) == flags && address >= l.vaddr && fits(address - l.vaddr, bytes, l.memsz);
        });
    }

    // Where in the file the loader finds `[address, address + bytes)`: within
    // the file-backed part of one segment.
    std::optional<Wide> fileOffset(Wide address, Wide bytes) const
    {
        for (const Load& l : m_loads) {
            if (address >= l.vaddr && fits(address - l.vaddr, bytes, l.filesz))
                return l.offset + (address - l.vaddr);
        }
        return std::nullopt;
    }

    static QString dynamicDamaged(const QString& what)
    {
        return QStringLiteral("its dynamic section is damaged: %1").arg(what);
    }

    // The table at `address` of `count` entries of `entrySize` bytes, in the
    // file; nothing when it is not all there.
    std::optional<Wide> table(Wide address, Wide count, Wide entrySize) const
    {
        if (count > kMaxTableEntries)
            return std::nullopt;
        return fileOffset(address, count * entrySize);
    }

    bool isString(Wide offset) const
    {
        if (offset >= m_strSize)
            return false;
        const QByteArrayView strings = m_data.sliced(qsizetype(m_strTable), qsizetype(m_strSize));
        return strings.indexOf('\0', qsizetype(offset)) >= 0;
    }

    QString dynamicProblem()
    {
        const Wide count = m_dynamic.p_filesz / sizeof(ElfW(Dyn));
        std::map<qint64, Wide> values;
        std::vector<Wide> strings;
        std::vector<Wide> needed;
        bool terminated = false;
        for (Wide i = 0; i < count && !terminated; ++i) {
            const auto entry = at<ElfW(Dyn)>(Wide(m_dynamic.p_offset) + i * sizeof(ElfW(Dyn)));
            switch (entry.d_tag) {
            case DT_NULL:
                terminated = true;
                break;
            case DT_NEEDED:
                needed.push_back(entry.d_un.d_val);
                strings.push_back(entry.d_un.d_val);
                break;
            case DT_SONAME:
            case DT_RPATH:
            case DT_RUNPATH:
            case DT_AUXILIARY:
            case DT_FILTER:
                strings.push_back(entry.d_un.d_val);
                break;
            case DT_TEXTREL:
                return dynamicDamaged(QStringLiteral("it would have its code rewritten at load"));
            default:
                values[qint64(entry.d_tag)] = entry.d_un.d_val;
                break;
            }
        }
        if (!terminated)
            return dynamicDamaged(QStringLiteral("it has no end"));
        const auto value = [&](qint64 tag) {
            return values.count(tag) ? std::optional<Wide>(values[tag]) : std::nullopt;
        };
        if ((value(DT_FLAGS).value_or(0) & DF_TEXTREL) != 0)
            return dynamicDamaged(QStringLiteral("it would have its code rewritten at load"));

        // Strings: the names of what it needs, and of its symbols.
        const auto strTable = value(DT_STRTAB);
        const auto strSize = value(DT_STRSZ);
        const auto strAt = strTable && strSize ? table(*strTable, *strSize, 1) : std::nullopt;
        if (!strAt)
            return dynamicDamaged(QStringLiteral("its string table lies outside the module"));
        m_strTable = *strAt;
        m_strSize = *strSize;
        for (const Wide offset : strings) {
            if (!isString(offset))
                return dynamicDamaged(QStringLiteral("a name lies outside its string table (at %1 of %2 bytes)")
                                          .arg(decimal(offset), decimal(m_strSize)));
        }

        // Symbols, counted from the hash table the loader looks them up in.
        const auto symTable = value(DT_SYMTAB);
        if (!symTable || value(DT_SYMENT).value_or(sizeof(ElfW(Sym))) != sizeof(ElfW(Sym)))
            return dynamicDamaged(QStringLiteral("its symbol table is damaged"));
        const std::optional<Wide> symbols = symbolCount(value(DT_GNU_HASH), value(DT_HASH));
        if (!symbols)
            return dynamicDamaged(QStringLiteral("its hash table is damaged"));
        const auto symAt = table(*symTable, *symbols, sizeof(ElfW(Sym)));
        if (!symAt)
            return dynamicDamaged(QStringLiteral("its symbol table lies outside the module"));
        for (Wide i = 0; i < *symbols; ++i) {
            if (!isString(at<ElfW(Sym)>(*symAt + i * sizeof(ElfW(Sym))).st_name))
                return dynamicDamaged(
                    QStringLiteral("the name of symbol %1 lies outside its string table").arg(decimal(i)));
        }
        const auto versions = value(DT_VERSYM);
        if (versions && !table(*versions, *symbols, sizeof(ElfW(Versym))))
            return dynamicDamaged(QStringLiteral("its symbol versions lie outside the module"));
        if (!versions && (value(DT_VERNEED) || value(DT_VERDEF)))
            return dynamicDamaged(QStringLiteral("it names versions but not which symbol has which"));
        if (QString p = versionNeedProblem(value(DT_VERNEED), value(DT_VERNEEDNUM).value_or(0), needed); !p.isEmpty())
            return p;
        if (QString p = versionDefinitionProblem(value(DT_VERDEF), value(DT_VERDEFNUM).value_or(0)); !p.isEmpty())
            return p;

        // Relocations: where the loader writes, which symbol it looks up.
        // The loader reads the kind of the procedure-linkage relocations
        // from DT_PLTREL wherever there are any.
        if ((value(DT_JMPREL) && !value(DT_PLTREL))
            || (value(DT_PLTREL) && *value(DT_PLTREL) != Wide(kHostUsesRela ? DT_RELA : DT_REL)))
            return dynamicDamaged(QStringLiteral("its relocations are of another kind"));
        if (value(kHostUsesRela ? DT_REL : DT_RELA))
            return dynamicDamaged(QStringLiteral("its relocations are of another kind"));
        const qint64 relTag = kHostUsesRela ? DT_RELA : DT_REL;
        const qint64 relSizeTag = kHostUsesRela ? DT_RELASZ : DT_RELSZ;
        const qint64 relEntTag = kHostUsesRela ? DT_RELAENT : DT_RELENT;
        const Wide entrySize = kHostUsesRela ? sizeof(ElfW(Rela)) : sizeof(ElfW(Rel));
        if (value(relTag) && value(relEntTag) != std::optional<Wide>(entrySize))
            return dynamicDamaged(QStringLiteral("its relocations are damaged"));
        for (const auto& [address, bytes] :
             {std::pair{value(relTag), value(relSizeTag)}, std::pair{value(DT_JMPREL), value(DT_PLTRELSZ)}}) {
            if (!address && !bytes)
                continue;
            if (!address || !bytes || *bytes % entrySize != 0)
                return dynamicDamaged(QStringLiteral("its relocations are damaged"));
            if (QString p = relocationProblem(*address, *bytes / entrySize, entrySize, *symbols); !p.isEmpty())
                return p;
        }
        if (const auto relative = value(kHostUsesRela ? DT_RELACOUNT : DT_RELCOUNT); relative && *relative != 0) {
            const Wide count = value(relSizeTag).value_or(0) / entrySize;
            const auto tableAt = value(relTag) ? table(*value(relTag), count, entrySize) : std::nullopt;
            bool allRelative = tableAt && *relative <= count;
            for (Wide i = 0; allRelative && kRelativeRelocation != 0 && i < *relative; ++i) {
                const auto info = at<ElfW(Rel)>(*tableAt + i * entrySize).r_info;
                allRelative = relocationType(info) == kRelativeRelocation;
            }
            if (!allRelative)
                return dynamicDamaged(QStringLiteral("its count of relative relocations is wrong"));
        }
        if (value(DT_RELR) || value(DT_RELRSZ)) {
            if (QString p = relativeRelocationProblem(value(DT_RELR), value(DT_RELRSZ), value(DT_RELRENT));
                !p.isEmpty())
                return p;
        }

        // What runs at load and at exit.
        for (const qint64 tag : {DT_INIT, DT_FINI}) {
            if (const auto address = value(tag); address && !inImage(*address, 1, PF_X))
                return dynamicDamaged(QStringLiteral("its start or end code lies outside the module"));
        }
        for (const auto& [arrayTag, sizeTag] :
             {std::pair{DT_INIT_ARRAY, DT_INIT_ARRAYSZ}, std::pair{DT_FINI_ARRAY, DT_FINI_ARRAYSZ},
              std::pair{DT_PREINIT_ARRAY, DT_PREINIT_ARRAYSZ}}) {
            const auto address = value(arrayTag);
            const Wide bytes = value(sizeTag).value_or(0);
            if ((address || bytes != 0) && (!address || bytes % sizeof(ElfW(Addr)) != 0 || !inImage(*address, bytes)))
                return dynamicDamaged(QStringLiteral("its start or end code lies outside the module"));
        }
        return {};
    }

    // The number of symbols the loader may look at, from the GNU hash table
    // (or else the classic one); nothing when the table is damaged.
    std::optional<Wide> symbolCount(std::optional<Wide> gnuHash, std::optional<Wide> hash) const
    {
        if (gnuHash) {
            const auto headerAt = table(*gnuHash, 4, sizeof(quint32));
            if (!headerAt)
                return std::nullopt;
            const Wide buckets = at<quint32>(*headerAt);
            const Wide symbolOffset = at<quint32>(*headerAt + 4);
            const Wide maskWords = at<quint32>(*headerAt + 8);
            // The loader divides by the bucket count and masks with the
            // bloom words less one.
            if (buckets == 0 || maskWords == 0 || (maskWords & (maskWords - 1)) != 0)
                return std::nullopt;
            const Wide bucketsAddress = *gnuHash + 16 + maskWords * sizeof(ElfW(Addr));
            const auto bucketsAt = table(bucketsAddress, buckets, sizeof(quint32));
            if (!table(*gnuHash + 16, maskWords, sizeof(ElfW(Addr))) || !bucketsAt)
                return std::nullopt;
            Wide last = 0;
            for (Wide i = 0; i < buckets; ++i) {
                const Wide first = at<quint32>(*bucketsAt + i * 4);
                if (first != 0 && first < symbolOffset)
                    return std::nullopt;
                last = std::max(last, first);
            }
            if (last == 0)
                return symbolOffset;
            // The chain of the last bucket ends at the last symbol.
            const Wide chains = bucketsAddress + buckets * 4;
            for (Wide index = last;; ++index) {
                if (index - symbolOffset > kMaxTableEntries)
                    return std::nullopt;
                const auto chainAt = table(chains + (index - symbolOffset) * 4, 1, 4);
                if (!chainAt)
                    return std::nullopt;
                if (at<quint32>(*chainAt) & 1)
                    return index + 1;
            }
        }
        if (hash) {
            const auto headerAt = table(*hash, 2, sizeof(quint32));
            if (!headerAt)
                return std::nullopt;
            const Wide buckets = at<quint32>(*headerAt);
            const Wide chains = at<quint32>(*headerAt + 4);
            const auto entriesAt = table(*hash + 8, buckets + chains, sizeof(quint32));
            if (buckets == 0 || !entriesAt)
                return std::nullopt;
            // Every bucket and link names a symbol the chains count.
            for (Wide i = 0; i < buckets + chains; ++i) {
                if (at<quint32>(*entriesAt + i * 4) >= chains)
                    return std::nullopt;
            }
            return chains;
        }
        return std::nullopt;
    }

    // The versions it needs of the libraries it names. The loader takes each
    // such library to be one it loaded for the module.
    QString versionNeedProblem(std::optional<Wide> address, Wide count, const std::vector<Wide>& needed) const
    {
        const auto isNeeded = [&](Wide name) {
            const QByteArrayView strings = m_data.sliced(qsizetype(m_strTable), qsizetype(m_strSize));
            const auto text = [&](Wide offset) {
                return strings.sliced(qsizetype(offset), strings.indexOf('\0', qsizetype(offset)) - qsizetype(offset));
            };
            return std::any_of(needed.begin(), needed.end(), [&](Wide n) { return text(n) == text(name); });
        };
        const QString damaged = dynamicDamaged(QStringLiteral("the versions it needs are damaged"));
        if (!address)
            return count == 0 ? QString() : damaged;
        Wide entry = *address;
        for (Wide i = 0; i < count; ++i) {
            const auto needAt = table(entry, 1, sizeof(ElfW(Verneed)));
            if (!needAt)
                return damaged;
            const auto need = at<ElfW(Verneed)>(*needAt);
            if (need.vn_cnt > kMaxTableEntries || !isString(need.vn_file) || !isNeeded(need.vn_file))
                return damaged;
            Wide aux = entry + need.vn_aux;
            for (Wide j = 0; j < need.vn_cnt; ++j) {
                const auto auxAt = table(aux, 1, sizeof(ElfW(Vernaux)));
                if (!auxAt || !isString(at<ElfW(Vernaux)>(*auxAt).vna_name))
                    return damaged;
                aux += at<ElfW(Vernaux)>(*auxAt).vna_next;
            }
            if (need.vn_next == 0)
                return i + 1 == count ? QString() : damaged;
            entry += need.vn_next;
        }
        return {};
    }

    QString versionDefinitionProblem(std::optional<Wide> address, Wide count) const
    {
        const QString damaged = dynamicDamaged(QStringLiteral("the versions it defines are damaged"));
        if (!address)
            return count == 0 ? QString() : damaged;
        Wide entry = *address;
        for (Wide i = 0; i < count; ++i) {
            const auto defAt = table(entry, 1, sizeof(ElfW(Verdef)));
            if (!defAt)
                return damaged;
            const auto definition = at<ElfW(Verdef)>(*defAt);
            if (definition.vd_cnt > kMaxTableEntries)
                return damaged;
            Wide aux = entry + definition.vd_aux;
            for (Wide j = 0; j < definition.vd_cnt; ++j) {
                const auto auxAt = table(aux, 1, sizeof(ElfW(Verdaux)));
                if (!auxAt || !isString(at<ElfW(Verdaux)>(*auxAt).vda_name))
                    return damaged;
                aux += at<ElfW(Verdaux)>(*auxAt).vda_next;
            }
            if (definition.vd_next == 0)
                return i + 1 == count ? QString() : damaged;
            entry += definition.vd_next;
        }
        return {};
    }

    QString relocationProblem(Wide address, Wide count, Wide entrySize, Wide symbols) const
    {
        const auto tableAt = table(address, count, entrySize);
        if (!tableAt)
            return dynamicDamaged(QStringLiteral("its relocations lie outside the module"));
        for (Wide i = 0; i < count; ++i) {
            // REL and RELA begin alike; RELA adds the addend.
            const auto relocation = at<ElfW(Rel)>(*tableAt + i * entrySize);
            const Wide symbol = relocationSymbol(relocation.r_info);
            const quint32 type = relocationType(relocation.r_info);
            if (!inImage(relocation.r_offset, sizeof(ElfW(Addr)), PF_W))
                return dynamicDamaged(QStringLiteral("relocation %1 writes at %2, outside the module's data")
                                          .arg(decimal(i), hex(relocation.r_offset)));
            if (symbol >= symbols)
                return dynamicDamaged(QStringLiteral("relocation %1 names symbol %2 of %3")
                                          .arg(decimal(i), decimal(symbol), decimal(symbols)));
            if (kCalledRelocation != 0 && type == kCalledRelocation && kHostUsesRela
                && !inImage(Wide(at<ElfW(Rela)>(*tableAt + i * entrySize).r_addend), 1, PF_X))
                return dynamicDamaged(QStringLiteral("relocation %1 calls code outside the module").arg(decimal(i)));
        }
        return {};
    }

    // Compact relative relocations: an address, then bitmaps of the words
    // after it that the loader adjusts.
    QString relativeRelocationProblem(std::optional<Wide> address, std::optional<Wide> bytes,
                                      std::optional<Wide> entrySize) const
    {
        const QString damaged = dynamicDamaged(QStringLiteral("its relative relocations are damaged"));
        const Wide word = sizeof(ElfW(Addr));
        if (!address || !bytes || entrySize.value_or(word) != word || *bytes % word != 0)
            return damaged;
        const auto tableAt = table(*address, *bytes / word, word);
        if (!tableAt)
            return damaged;
        Wide base = 0;
        for (Wide i = 0; i < *bytes / word; ++i) {
            const Wide entry = at<ElfW(Addr)>(*tableAt + i * word);
            if ((entry & 1) == 0) {
                if (!inImage(entry, word, PF_W))
                    return damaged;
                base = entry + word;
                continue;
            }
            for (Wide bit = 1; bit < word * 8; ++bit) {
                if (((entry >> bit) & 1) && !inImage(base + (bit - 1) * word, word, PF_W))
                    return damaged;
            }
            base += (word * 8 - 1) * word;
        }
        return {};
    }

    QByteArrayView m_data;
    ElfW(Ehdr) m_header{};
    std::vector<Load> m_loads;
    ElfW(Phdr) m_dynamic{};
    Wide m_strTable = 0;
    Wide m_strSize = 0;
};

QString elfProblem(QByteArrayView data)
{
    if (data.size() < EI_NIDENT || std::memcmp(data.data(), ELFMAG, SELFMAG) != 0)
        return QStringLiteral("it is not a library");
    return ModuleLayout(data).problem();
}

// A module runs with everything the app may do: one that another user, or
// anyone through the group or world bits, can write could be made to run
// anything. Checked on the opened file, the one whose bytes are read next.
QString permissionProblem(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return QStringLiteral("its owner cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("others may write it (mode %1)").arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    if (info.st_uid != ::geteuid() && info.st_uid != 0)
        return QStringLiteral("it belongs to another user (uid %1)").arg(info.st_uid);
    return {};
}

// The app's modules are a few tens of kilobytes; this is far above any.
constexpr qint64 kMaxModuleBytes = qint64(64) << 20;

bool readCapped(QFile& file, QByteArray* data)
{
    char chunk[64 * 1024];
    for (;;) {
        const qint64 got = file.read(chunk, sizeof chunk);
        if (got < 0 || data->size() + got > kMaxModuleBytes)
            return false;
        if (got == 0)
            return true;
        data->append(chunk, qsizetype(got));
    }
}

} // namespace

AppModule::AppModule(QString fileName, const char* entrySymbol)
    : m_fileName(std::move(fileName))
    , m_entrySymbol(entrySymbol)
{
}

QString AppModule::folder()
{
    {
        std::lock_guard lock(folderMutex());
        if (!namedFolder().isEmpty())
            return namedFolder();
    }
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

void AppModule::setFolder(const QString& folder)
{
    std::lock_guard lock(folderMutex());
    namedFolder() = folder;
    ++folderGeneration;
}

QString AppModule::buildId()
{
    return QString::fromLatin1(velumoBuildIdText + std::strlen(kBuildIdMarker));
}

void* AppModule::entry(QString* error)
{
    std::lock_guard lock(m_mutex);
    const quint64 generation = folderGeneration.load();
    if (m_triedFolderGeneration != generation) {
        m_triedFolderGeneration = generation;
        const QString moduleFolder = folder();
        if (moduleFolder.isEmpty())
            m_error = QStringLiteral("The module \"%1\" cannot be looked for before the application starts")
                          .arg(m_fileName);
        else
            load(QDir(moduleFolder).filePath(m_fileName));
    }
    if (!m_entry && error)
        *error = m_error;
    return m_entry;
}

void AppModule::load(const QString& path)
{
    m_entry = nullptr;
    m_error.clear();
    if (!QFileInfo::exists(path)) {
        m_error = QStringLiteral("The module \"%1\" is missing: it belongs beside the app, in %2")
                      .arg(m_fileName, QFileInfo(path).absolutePath());
        return;
    }
    const auto refuse = [&](const QString& reason) {
        m_error = QStringLiteral("The module \"%1\" was refused: %2").arg(path, reason);
    };
    // A FIFO in the module's place must not hold the load for good, nor a
    // device feed it bytes without end.
    QFile file;
    QString openError;
    if (!RegularFile::open(path, file, &openError)) {
        if (RegularFile::isRegular(path))
            m_error = QStringLiteral("The module \"%1\" could not be read: %2").arg(path, openError);
        else
            refuse(QStringLiteral("it is not a regular file"));
        return;
    }
    if (const QString problem = permissionProblem(file.handle()); !problem.isEmpty()) {
        refuse(problem);
        return;
    }
    // Read, not mapped: a file cut while it is looked at must fail the read,
    // not raise SIGBUS here.
    QByteArray data;
    if (!readCapped(file, &data)) {
        refuse(QStringLiteral("it could not be read whole within %1 MB").arg(kMaxModuleBytes >> 20));
        return;
    }
    const QString moduleBuild = buildIdIn(data);
    // The identifier first: a file of another build or none is named as such,
    // whatever its shape.
    const QString layout = moduleBuild == buildId() ? elfProblem(data) : QString();
    if (moduleBuild != buildId()) {
        refuse(QStringLiteral("it was not built with this copy of the app (%1)")
                   .arg(moduleBuild.isEmpty()
                            ? QStringLiteral("it carries no build identifier")
                            : QStringLiteral("build %1, the app is %2").arg(moduleBuild.left(12), buildId().left(12))));
        return;
    }
    if (!layout.isEmpty()) {
        refuse(layout);
        return;
    }
    if (beforeLoadHook())
        beforeLoadHook()(path);
    // The loader gets the very file that was checked, through its open
    // descriptor: loaded again by its path, it could be another file by now
    // (a folder others may write lets them put theirs in its place). The
    // descriptor stays open for as long as the module stays loaded, which is
    // for good: the loader knows the module by the descriptor's name, and that
    // name must not come to mean another file.
    const int fd = ::fcntl(file.handle(), F_DUPFD_CLOEXEC, 0);
    file.close();
    if (fd < 0) {
        m_error = QStringLiteral("The module \"%1\" could not be loaded: %2")
                      .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    const QByteArray checked = "/proc/self/fd/" + QByteArray::number(fd);
    // Every symbol is bound now: one the app does not provide fails the load
    // here, not the process at the module's first call.
    void* handle = ::dlopen(checked.constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* reason = ::dlerror();
        ::close(fd);
        m_error = QStringLiteral("The module \"%1\" could not be loaded: %2")
                      .arg(path,
                           QString::fromLocal8Bit(reason ? reason : "unknown error")
                               .replace(QString::fromLatin1(checked), path));
        return;
    }
    m_entry = ::dlsym(handle, m_entrySymbol);
    if (!m_entry)
        m_error = QStringLiteral("The module \"%1\" has no entry point \"%2\"").arg(path, QLatin1String(m_entrySymbol));
}

void AppModule::setBeforeLoadHookForTests(std::function<void(const QString& path)> hook)
{
    beforeLoadHook() = std::move(hook);
}
