/*
 * Emulates a volume's file system on a simulated card: names, folders and cluster lists live in
 * memory, while file contents go to the card as sector reads and writes logged on the drive.
 * Opening a file checks its name and sharing and returns a SimFile bound to a FileNode. Reads and
 * writes turn byte positions into clusters and then into runs of adjacent sectors. The file system
 * and its open files share one FileSystemState, whose mutex guards names, nodes and allocation.
 */
#include "platform/sim/sim_file_system.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <list>
#include <vector>

namespace carvisk::platform::simfs {

// A file's contents without its name, so it can outlive its entry in the files map while handles
// are open. Entry i of clusters holds the file's bytes from i * clusterBytes on, and the list
// covers at least size bytes.
struct FileNode {
    std::vector<std::uint32_t> clusters;
    std::uint64_t size = 0;
    struct Handle {
        std::uint64_t id;
        std::uint32_t access;
        std::uint32_t share;
    };
    std::list<Handle> handles;
};

// Open files hold this state through a shared_ptr, so it can outlive the SimFileSystem. Each
// cluster below nextCluster is either in use or in freed, so usedClusters equals nextCluster minus
// the size of freed; Allocate and Release must keep that balance, and both expect the caller to
// hold the mutex.
struct FileSystemState {
    std::shared_ptr<sim::SimDrive> drive;
    std::mutex mutex;
    std::map<std::wstring, std::shared_ptr<FileNode>> files;
    std::set<std::wstring> folders;
    std::uint32_t clusterBytes = 4096;
    std::uint64_t dataStartLba = 0;
    std::uint32_t clusterLimit = 0;  // clusters the free space allows
    std::uint32_t nextCluster = 0;   // never handed out so far from here on
    std::set<std::uint32_t> freed;
    std::uint64_t usedClusters = 0;
    std::uint64_t nextHandle = 1;

    // With 4096-byte clusters and dataStartLba 32768, cluster 3 begins at sector 32768 + 3 * 8 =
    // 32792.
    std::uint64_t Lba(std::uint32_t cluster) const {
        return dataStartLba + std::uint64_t{cluster} * (clusterBytes / 512);
    }

    // Grows the node to hold the given bytes and never shrinks it; 4097 bytes need 2 clusters of
    // 4096. The space check comes before the first cluster is taken, so a refusal leaves the node
    // and the counters unchanged.
    bool Allocate(FileNode& node, std::uint64_t bytes) {
        const std::uint64_t need = (bytes + clusterBytes - 1) / clusterBytes;
        if (need <= node.clusters.size()) return true;
        if (need - node.clusters.size() > clusterLimit - usedClusters) return false;
        while (node.clusters.size() < need) {
            // Prefer the cluster right after the file's last one, so files stay contiguous.
            const bool grows = !node.clusters.empty();
            const std::uint32_t want = grows ? node.clusters.back() + 1 : 0;
            std::uint32_t c;
            if (grows && freed.erase(want) != 0) {
                c = want;
            } else if (grows && want == nextCluster && nextCluster < clusterLimit) {
                c = nextCluster++;
            } else if (!freed.empty()) {
                c = *freed.begin();
                freed.erase(freed.begin());
            } else {
                // With freed empty, nextCluster equals usedClusters, and the space check above
                // left room, so this stays below clusterLimit.
                c = nextCluster++;
            }
            node.clusters.push_back(c);
            ++usedClusters;
        }
        return true;
    }

    // The node stays usable afterwards, which CreateAlways relies on. Example for the last step:
    // with nextCluster 10 and freed holding 4, 8 and 9, nextCluster drops to 8 and only 4 remains
    // in freed.
    void Release(FileNode& node) {
        freed.insert(node.clusters.begin(), node.clusters.end());
        usedClusters -= node.clusters.size();
        node.clusters.clear();
        node.size = 0;
        // Pull the bump pointer back over freed clusters at its end.
        while (nextCluster > 0 && freed.erase(nextCluster - 1) != 0) --nextCluster;
    }

    // Runs of physically adjacent clusters covering cluster indexes [first, last] of the node, at most
    // 256 sectors each: fn(firstClusterIndex, clusterCount).
    template <typename Fn>
    bool ForEachRun(const FileNode& node, std::uint64_t first, std::uint64_t last, Fn&& fn) const {
        // With 4096-byte clusters this is 256 / 8 = 32 clusters; the minimum of 1 keeps very large
        // clusters from giving 0. A cluster list of 5, 6, 7, 20 yields the runs (0, 3) and (3, 1).
        const std::uint64_t maxClusters = std::max<std::uint64_t>(1, 256u / (clusterBytes / 512));
        std::uint64_t start = first;
        while (start <= last) {
            std::uint64_t end = start;
            while (end < last && end - start + 1 < maxClusters && node.clusters[end + 1] == node.clusters[end] + 1)
                ++end;
            if (!fn(start, end - start + 1)) return false;
            start = end + 1;
        }
        return true;
    }
};

namespace {

// A locked volume keeps the file system out, as FSCTL_LOCK_VOLUME does.
bool LockedOut(const FileSystemState& st) { return st.drive->Locked(); }

class SimFile final : public File {
public:
    SimFile(std::shared_ptr<FileSystemState> state, std::shared_ptr<FileNode> node, std::uint64_t handle,
            std::uint32_t access, std::uint32_t flags)
        : st_(std::move(state)), node_(std::move(node)), handle_(handle), access_(access), flags_(flags) {}

    Status FileSystemId(std::uint64_t& id) override {
        id = SimFileSystemId(st_->drive->Settings().name);
        return Status::Ok;
    }

    ~SimFile() override {
        std::lock_guard<std::mutex> guard(st_->mutex);
        node_->handles.remove_if([&](const FileNode::Handle& h) { return h.id == handle_; });
        // A file deleted while open gives its clusters back when the last handle closes.
        if (node_->handles.empty() && Orphaned()) st_->Release(*node_);
    }

    // At or past the end this returns Ok with done 0, and a read crossing the end is cut to the
    // bytes that exist. position_ and done move only after every run succeeded; a failed card read
    // leaves the caller's buffer untouched.
    Status Read(void* buffer, std::uint32_t n, std::uint32_t& done) override {
        done = 0;
        if ((access_ & kAccessRead) == 0) return Status::AccessDenied;
        if (!Aligned(buffer, n)) return Status::InvalidArgument;
        std::lock_guard<std::mutex> guard(st_->mutex);
        sim::CardEmulator* card = st_->drive->Card();
        if (card == nullptr) return Status::NotReady;
        if (position_ >= node_->size || n == 0) return Status::Ok;
        const std::uint64_t length = std::min<std::uint64_t>(n, node_->size - position_);
        const std::uint64_t cb = st_->clusterBytes;
        const std::uint64_t first = position_ / cb, last = (position_ + length - 1) / cb;
        std::vector<std::uint8_t> area((last - first + 1) * cb);
        const bool ok = st_->ForEachRun(*node_, first, last, [&](std::uint64_t start, std::uint64_t count) {
            // Only the sectors asked for are read, as an unbuffered read would.
            const std::uint64_t runBegin = start * cb, runEnd = (start + count) * cb;
            // Example: 100 bytes at position 1000 with 4096-byte clusters. from rounds down to 512
            // and to rounds up to 1536, so 2 sectors are read, starting 1 sector into the cluster,
            // and the copy below starts at byte 1000 of area.
            const std::uint64_t from = std::max(runBegin, position_) / 512 * 512;
            const std::uint64_t to = (std::min(runEnd, position_ + length) + 511) / 512 * 512;
            const std::uint64_t lba = st_->Lba(node_->clusters[start]) + (from - runBegin) / 512;
            const auto sectors = static_cast<std::uint32_t>((to - from) / 512);
            const bool read = card->Read(lba, sectors, &area[from - first * cb]);
            st_->drive->LogEvent("FS READ", lba, sectors * 512u, read);
            return read;
        });
        if (!ok) return Status::IoError;
        std::memcpy(buffer, &area[position_ - first * cb], length);
        position_ += length;
        done = static_cast<std::uint32_t>(length);
        return Status::Ok;
    }

    Status Write(const void* buffer, std::uint32_t n, std::uint32_t& done) override {
        done = 0;
        if ((access_ & kAccessWrite) == 0) return Status::AccessDenied;
        if (!Aligned(buffer, n)) return Status::InvalidArgument;
        std::lock_guard<std::mutex> guard(st_->mutex);
        if (st_->drive->Card() == nullptr) return Status::NotReady;
        if (st_->drive->Settings().readOnly) return Status::AccessDenied;
        // An empty write must end here: WriteLocked takes end - 1 as its last byte, which would
        // wrap around at position 0. It also does not extend the file after a seek past the end.
        if (n == 0) return Status::Ok;
        // A write far beyond the end first fills the gap with zeros piece by piece, so the buffer
        // below never grows with the seek distance.
        constexpr std::uint32_t kGapPiece = 1u << 20;
        const std::uint64_t target = position_;
        // Example: with size 0 and target 2.5 MiB, two pieces of 1 MiB are written and the last
        // 0.5 MiB is left to the call below. WriteLocked works at position_, so it is moved for
        // each piece and put back on failure; pieces already written stay in the file.
        while (target > node_->size && target - node_->size > kGapPiece) {
            static const std::vector<std::uint8_t> kZeros(kGapPiece, 0);
            position_ = node_->size;
            if (Status s = WriteLocked(kZeros.data(), kGapPiece); s != Status::Ok) {
                position_ = target;
                return s;
            }
        }
        position_ = target;
        const Status s = WriteLocked(buffer, n);
        if (s == Status::Ok) done = n;
        return s;
    }

    // Needs the mutex held, a card in the drive and n above 0. Builds whole clusters in area, from
    // the old end or position_, whichever is lower, up to the end of the write, and writes them in
    // runs. Size and position change only once every run has succeeded.
    Status WriteLocked(const void* buffer, std::uint32_t n) {
        sim::CardEmulator* card = st_->drive->Card();
        const std::uint64_t end = position_ + n;
        const std::uint64_t oldSize = node_->size;
        if (!st_->Allocate(*node_, end)) return Status::IoError;  // disk full

        // Bytes between the old end and a write beyond it read as zeros: write them too.
        const std::uint64_t begin = std::min(position_, oldSize);
        const std::uint64_t cb = st_->clusterBytes;
        const std::uint64_t first = begin / cb, last = (end - 1) / cb;
        std::vector<std::uint8_t> area((last - first + 1) * cb, 0);
        // The partly written clusters at both ends keep what the file held there.
        for (std::uint64_t c : {first, last}) {
            // A cluster wholly past the old end holds nothing of the file, so it stays zero and
            // costs no read.
            if (c * cb >= oldSize) continue;
            std::uint8_t* at = &area[(c - first) * cb];
            const bool read = card->Read(st_->Lba(node_->clusters[c]), static_cast<std::uint32_t>(cb / 512), at);
            st_->drive->LogEvent("FS READ", st_->Lba(node_->clusters[c]), static_cast<std::uint32_t>(cb), read);
            if (!read) return Status::IoError;
            // Example: old size 5000, 100 bytes written at 9000, 4096-byte clusters. area spans
            // clusters 1 and 2; cluster 1 keeps 5000 - 4096 = 904 bytes, the rest is zeroed, and
            // the new bytes land at 9000 - 4096 = 4904.
            const std::uint64_t keep = std::min(cb, oldSize - c * cb);
            std::memset(at + keep, 0, cb - keep);
        }
        if (position_ > oldSize) std::memset(&area[oldSize - first * cb], 0, position_ - oldSize);
        // Copied after the reads above, which would otherwise put old contents over the new bytes.
        std::memcpy(&area[position_ - first * cb], buffer, n);

        const bool ok = st_->ForEachRun(*node_, first, last, [&](std::uint64_t start, std::uint64_t count) {
            const std::uint64_t lba = st_->Lba(node_->clusters[start]);
            const auto sectors = static_cast<std::uint32_t>(count * cb / 512);
            const bool written = card->Write(lba, sectors, &area[(start - first) * cb]);
            st_->drive->LogEvent("FS WRITE", lba, sectors * 512u, written);
            return written;
        });
        if (!ok) return Status::IoError;
        node_->size = std::max(oldSize, end);
        position_ = end;
        return Status::Ok;
    }

    Status Size(std::uint64_t& size) override {
        std::lock_guard<std::mutex> guard(st_->mutex);
        size = node_->size;
        return Status::Ok;
    }

    // A position past the end is accepted and does not change the size: Read there returns no
    // bytes, and a non-empty Write fills the gap with zeros.
    Status Seek(std::int64_t distance, SeekOrigin origin) override {
        std::lock_guard<std::mutex> guard(st_->mutex);
        std::int64_t base = 0;
        if (origin == SeekOrigin::Current) base = static_cast<std::int64_t>(position_);
        if (origin == SeekOrigin::End) base = static_cast<std::int64_t>(node_->size);
        const std::int64_t target = base + distance;
        if (target < 0 || (distance > 0 && target < base)) return Status::InvalidArgument;
        position_ = static_cast<std::uint64_t>(target);
        return Status::Ok;
    }

private:
    // Compares node pointers, not names, because a new file may have taken the deleted one's name.
    bool Orphaned() const {
        for (const auto& [name, node] : st_->files) {
            if (node == node_) return false;
        }
        return true;
    }
    // Unbuffered transfers need whole volume sectors in sector-aligned memory.
    bool Aligned(const void* buffer, std::uint32_t n) const {
        if ((flags_ & kFlagNoBuffering) == 0) return true;
        const std::uint32_t sector = st_->drive->Settings().bytesPerSector;
        return position_ % sector == 0 && n % sector == 0 && reinterpret_cast<std::uintptr_t>(buffer) % sector == 0;
    }

    std::shared_ptr<FileSystemState> st_;
    std::shared_ptr<FileNode> node_;
    std::uint64_t handle_;
    std::uint32_t access_;
    std::uint32_t flags_;
    std::uint64_t position_ = 0;
};

// "dir\File.TXT" -> "dir\file.txt"; empty for an unusable path.
std::wstring Normalise(const std::wstring& relative) {
    // Empty and "." parts are dropped, so "dir\.\\File.TXT" also gives "dir\file.txt". A ".." part
    // or a forbidden character makes the whole path unusable. Only A to Z are folded, so other
    // letters stay case-sensitive.
    std::wstring out;
    std::wstring part;
    auto flush = [&]() -> bool {
        if (part.empty() || part == L".") {
            part.clear();
            return true;
        }
        if (part == L"..") return false;
        if (!out.empty()) out += L'\\';
        out += part;
        part.clear();
        return true;
    };
    for (wchar_t c : relative) {
        if (c == L'\\' || c == L'/') {
            if (!flush()) return {};
            continue;
        }
        if (c < 0x20 || c == L':' || c == L'*' || c == L'?' || c == L'"' || c == L'<' || c == L'>' || c == L'|')
            return {};
        part += (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
    }
    if (!flush()) return {};
    return out;
}

// "a\b\c.txt" gives "a\b"; a name directly in the root gives an empty string, for which the
// callers skip the folder lookup.
std::wstring Parent(const std::wstring& path) {
    const auto cut = path.rfind(L'\\');
    return cut == std::wstring::npos ? std::wstring{} : path.substr(0, cut);
}

}  // namespace

// The shift binds tighter than the OR and clears the hash's top byte, so the constant's 0x51
// survives there. The same name gives the same id within one run of the program; std::hash
// promises no more.
std::uint64_t SimFileSystemId(const std::wstring& driveName) {
    // Far from any device number a native file could report.
    return 0x5100000000000000u | std::hash<std::wstring>{}(driveName) >> 8;
}

// The layout is worked out once, here. With 1,000,000 sectors, 4096-byte clusters and 100 MiB
// free, data starts at sector 32768, room is 120904 clusters and clusterLimit becomes 25600.
// Without a card room is 0, so no cluster can be allocated. clusterBytes must be a non-zero
// multiple of 512.
SimFileSystem::SimFileSystem(std::shared_ptr<sim::SimDrive> drive) : state_(std::make_shared<FileSystemState>()) {
    FileSystemState& st = *state_;
    const sim::DriveSettings& s = drive->Settings();
    st.clusterBytes = s.clusterBytes;
    const std::uint64_t sectors = drive->Card() ? drive->Card()->SectorCount() : 0;
    const std::uint64_t perCluster = s.clusterBytes / 512;
    // File data starts behind a reserved area, like the FAT and root folder of a real volume.
    st.dataStartLba = std::min<std::uint64_t>(32768, sectors / 4) / perCluster * perCluster;
    const std::uint64_t room = sectors > st.dataStartLba ? (sectors - st.dataStartLba) / perCluster : 0;
    st.clusterLimit =
        static_cast<std::uint32_t>(std::min<std::uint64_t>({room, s.freeBytes / s.clusterBytes, 0xFFFFFFF0u}));
    st.drive = std::move(drive);
}

// Checks everything before changing anything, so a refused open creates no file and truncates
// none. CreateNew on an existing file gives InUse. No card sector is read or written here.
Status SimFileSystem::Open(const std::wstring& relative, std::uint32_t access, Disposition disposition,
                           std::uint32_t flags, std::uint32_t share, std::unique_ptr<File>& out) {
    FileSystemState& st = *state_;
    const std::wstring name = Normalise(relative);
    if (name.empty()) return Status::InvalidArgument;
    std::lock_guard<std::mutex> guard(st.mutex);
    if (st.drive->Card() == nullptr) return Status::NotReady;
    if (LockedOut(st)) return Status::AccessDenied;
    if (st.folders.count(name) != 0) return Status::AccessDenied;
    const std::wstring parent = Parent(name);
    if (!parent.empty() && st.folders.count(parent) == 0) return Status::NotFound;
    // A disposition other than OpenExisting may create or empty a file, so it counts as writing
    // even when only read access is asked for.
    const bool wantsWrite = (access & kAccessWrite) != 0 || disposition != Disposition::OpenExisting;
    if (wantsWrite && st.drive->Settings().readOnly) return Status::AccessDenied;

    auto it = st.files.find(name);
    if (it == st.files.end() && disposition == Disposition::OpenExisting) return Status::NotFound;
    if (it != st.files.end() && disposition == Disposition::CreateNew) return Status::InUse;
    std::shared_ptr<FileNode> node = it != st.files.end() ? it->second : std::make_shared<FileNode>();
    // Sharing is checked both ways: the new access against what each open handle shares, and each
    // handle's access against what the newcomer shares. A reader that does not pass kShareWrite is
    // refused while a writer is open.
    for (const FileNode::Handle& h : node->handles) {
        const bool conflict = ((access & kAccessRead) && !(h.share & kShareRead)) ||
                              ((access & kAccessWrite) && !(h.share & kShareWrite)) ||
                              ((h.access & kAccessRead) && !(share & kShareRead)) ||
                              ((h.access & kAccessWrite) && !(share & kShareWrite));
        if (conflict) return Status::InUse;
    }
    // The node is emptied in place, not replaced, so handles already open on it see size 0.
    if (disposition == Disposition::CreateAlways) st.Release(*node);
    st.files[name] = node;
    const std::uint64_t id = st.nextHandle++;
    node->handles.push_back({id, access, share});
    out = std::make_unique<SimFile>(state_, node, id, access, flags);
    return Status::Ok;
}

// The name goes at once, but open handles keep the node and its clusters until ~SimFile closes the
// last one; meanwhile a new file may take the name. Each open handle must have granted
// kShareDelete. Folders are not in files, so their names give NotFound.
Status SimFileSystem::Delete(const std::wstring& relative) {
    FileSystemState& st = *state_;
    const std::wstring name = Normalise(relative);
    if (name.empty()) return Status::InvalidArgument;
    std::lock_guard<std::mutex> guard(st.mutex);
    if (st.drive->Card() == nullptr) return Status::NotReady;
    if (LockedOut(st)) return Status::AccessDenied;
    auto it = st.files.find(name);
    if (it == st.files.end()) return Status::NotFound;
    if (st.drive->Settings().deleteFails || st.drive->Settings().readOnly) return Status::AccessDenied;
    for (const FileNode::Handle& h : it->second->handles) {
        if (!(h.share & kShareDelete)) return Status::InUse;
    }
    std::shared_ptr<FileNode> node = it->second;
    st.files.erase(it);
    if (node->handles.empty()) st.Release(*node);
    return Status::Ok;
}

bool SimFileSystem::Exists(const std::wstring& relative) {
    FileSystemState& st = *state_;
    const std::wstring name = Normalise(relative);
    std::lock_guard<std::mutex> guard(st.mutex);
    if (st.drive->Card() == nullptr || LockedOut(st)) return false;
    if (name.empty()) return true;  // the root folder
    return st.files.count(name) != 0 || st.folders.count(name) != 0;
}

// Makes one level only: "a\b" needs "a" to exist already. A name taken by a file or a folder gives
// InUse.
Status SimFileSystem::MakeFolder(const std::wstring& relative) {
    FileSystemState& st = *state_;
    const std::wstring name = Normalise(relative);
    if (name.empty()) return Status::InvalidArgument;
    std::lock_guard<std::mutex> guard(st.mutex);
    if (st.drive->Card() == nullptr) return Status::NotReady;
    if (LockedOut(st)) return Status::AccessDenied;
    if (st.drive->Settings().readOnly) return Status::AccessDenied;
    const std::wstring parent = Parent(name);
    if (!parent.empty() && st.folders.count(parent) == 0) return Status::NotFound;
    if (st.files.count(name) != 0 || !st.folders.insert(name).second) return Status::InUse;
    return Status::Ok;
}

// Counts whole clusters, so a 1-byte file adds 4096 with 4096-byte clusters. A deleted file still
// held open counts until its last handle closes.
std::uint64_t SimFileSystem::UsedBytes() const {
    std::lock_guard<std::mutex> guard(state_->mutex);
    return state_->usedClusters * state_->clusterBytes;
}

}  // namespace carvisk::platform::simfs
