#include "image/output_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

// What the stream writes through: the descriptor, and the errno of the
// first write that failed (stdio keeps only an error flag, and a full disk
// should be reported as one).
struct OutputSink {
    int descriptor;
    int error;
};

namespace {

ssize_t writeSink(void* cookie, const char* bytes, size_t size)
{
    OutputSink* sink = static_cast<OutputSink*>(cookie);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(sink->descriptor, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (sink->error == 0)
                sink->error = n < 0 ? errno : EIO;
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

int closeSink(void* cookie)
{
    OutputSink* sink = static_cast<OutputSink*>(cookie);
    const int result = close(sink->descriptor);
    delete sink;
    return result;
}

// An output stream with no seeking or reading: the PNG writer only appends.
FILE* openSinkStream(OutputSink* sink)
{
    cookie_io_functions_t functions{};
    functions.write = writeSink;
    functions.close = closeSink;
    return fopencookie(sink, "wb", functions);
}

// The temporary file being written, for the signal handler: a fixed buffer,
// since a handler may not allocate. Empty when none is open.
char pendingTempPath[PATH_MAX];
volatile sig_atomic_t pendingTemp = 0;

void (*temporaryWatcher)(const char* path) = nullptr;

void notePendingTemp(const std::string& path)
{
    pendingTemp = 0;
    if (path.size() < sizeof pendingTempPath) {
        std::memcpy(pendingTempPath, path.c_str(), path.size() + 1);
        pendingTemp = 1;
    }
    if (temporaryWatcher != nullptr)
        temporaryWatcher(path.c_str());
}

void clearPendingTemp(const std::string& path)
{
    if (pendingTemp && path == pendingTempPath) {
        pendingTemp = 0;
        if (temporaryWatcher != nullptr)
            temporaryWatcher(nullptr);
    }
}

// A file with no name in `folder` (O_TMPFILE), or -1 with errno; EOPNOTSUPP
// (or EISDIR from a kernel without O_TMPFILE) where it cannot be had.
int openUnnamed(const std::string& folder)
{
#ifdef O_TMPFILE
    return open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
#else
    errno = EOPNOTSUPP;
    return -1;
#endif
}

// A free name for a temporary file in `folder`, made (empty, mode 0600)
// and open as `fd`; empty with errno set if none could be made. The name is
// short and of a fixed length (".ambrel-" and twelve letters), so that any
// name the folder takes can be replaced, however long. It is noted (for the
// signal handler and the parent of a rendering process) before the file is
// made, so that a process killed at any moment leaves no file nobody knows
// of.
std::string freeTempName(const std::string& folder, int& fd)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::string prefix = (folder == "/" ? "" : folder) + "/.ambrel-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[12] = {};
        if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
            const unsigned long long noise = (static_cast<unsigned long long>(clock()) * 2654435761u + attempt) ^
                                             (static_cast<unsigned long long>(getpid()) << 24);
            for (size_t i = 0; i < sizeof random; ++i)
                random[i] = static_cast<unsigned char>(noise >> (i * 5));
        }
        std::string temp = prefix;
        for (unsigned char r : random)
            temp += letters[r % (sizeof letters - 1)];
        notePendingTemp(temp);
        fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            return temp;
        const int saved = errno;
        clearPendingTemp(temp);
        if (saved != EEXIST) {
            errno = saved;
            return std::string();
        }
    }
    errno = EEXIST;
    return std::string();
}

// Gives the unnamed file `fd` the name `target`: at once where nothing is
// there, else a name beside it and a rename over it (the only moment the
// file has a name of its own, which the signal handler knows). 0 or errno.
int linkIntoPlace(int fd, const std::string& folder, const std::string& target)
{
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    auto linkTo = [&](const std::string& name) {
        if (linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        if (errno == ENOENT && access("/proc/self/fd", F_OK) != 0)
            return linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
        return errno;
    };
    int failure = linkTo(target);
    if (failure != EEXIST)
        return failure;
    for (int attempt = 0; attempt < 100; ++attempt) {
        int probe = -1;
        const std::string temp = freeTempName(folder, probe);
        if (temp.empty())
            return errno;
        close(probe);
        unlink(temp.c_str());
        notePendingTemp(temp);
        failure = linkTo(temp);
        if (failure == 0 && rename(temp.c_str(), target.c_str()) != 0) {
            failure = errno;
            unlink(temp.c_str());
        }
        clearPendingTemp(temp);
        if (failure != EEXIST)
            return failure;
    }
    return EEXIST;
}

void removePendingTempAndDie(int signal)
{
    if (pendingTemp)
        unlink(pendingTempPath);
    std::signal(signal, SIG_DFL);
    raise(signal);
}

std::string reason(int error)
{
    return std::strerror(error);
}

const char* fileKind(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// The mode a new file gets from open(2): 0666 less the umask.
mode_t newFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool openOutputFile(OutputFile& file, const std::string& path, std::string& error)
{
    file = OutputFile{};
    const std::string what = "cannot write " + path + ": ";
    if (path.empty() || path.back() == '/') {
        error = what + "not a file name";
        return false;
    }

    // Where the rename goes: the file itself, or what a symbolic link names
    // (replacing the link with a regular file would cut it).
    std::string target = path;
    mode_t mode = newFileMode();
    struct stat status;
    if (lstat(path.c_str(), &status) == 0) {
        if (S_ISLNK(status.st_mode)) {
            char resolved[PATH_MAX];
            if (realpath(path.c_str(), resolved) == nullptr || stat(resolved, &status) != 0) {
                // What the link leads to when it has no name of its own
                // (/dev/stdout on a pipe leads to "pipe:[N]"), or nothing.
                if (stat(path.c_str(), &status) != 0)
                    error = what + "a symbolic link to nothing";
                else
                    error = what + "a symbolic link to " +
                            (S_ISFIFO(status.st_mode) ? "a pipe" : fileKind(status.st_mode)) + ", not a regular file";
                return false;
            }
            target = resolved;
        }
        if (!S_ISREG(status.st_mode)) {
            error = what + fileKind(status.st_mode) + ", not a regular file";
            return false;
        }
        mode = status.st_mode & 07777;
    } else if (errno != ENOENT) {
        error = what + reason(errno);
        return false;
    }

    const std::string folder = folderOf(target);
    struct stat folderStatus;
    if (stat(folder.c_str(), &folderStatus) != 0) {
        error = what + "folder " + folder + ": " + reason(errno);
        return false;
    }
    if (!S_ISDIR(folderStatus.st_mode)) {
        error = what + "folder " + folder + ": " + reason(ENOTDIR);
        return false;
    }

    std::string temp;
    int fd = openUnnamed(folder);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
        temp = freeTempName(folder, fd);
    if (fd < 0) {
        error = what + "temporary file in " + folder + ": " + reason(errno);
        return false;
    }
    OutputSink* sink = nullptr;
    FILE* stream = nullptr;
    if (fchmod(fd, mode) == 0) {
        sink = new OutputSink{fd, 0};
        stream = openSinkStream(sink);
    }
    if (stream == nullptr) {
        const int saved = errno;
        delete sink;
        close(fd);
        if (!temp.empty()) {
            unlink(temp.c_str());
            clearPendingTemp(temp);
        }
        error = what + reason(saved);
        return false;
    }
    file.path = path;
    file.tempPath = temp;
    file.target = target;
    file.stream = stream;
    file.descriptor = fd;
    file.sink = sink;
    if (!temp.empty())
        notePendingTemp(temp);
    return true;
}

bool commitOutputFile(OutputFile& file, std::string& error)
{
    if (file.stream == nullptr) {
        error = "cannot write " + file.path + ": not open";
        return false;
    }
    int failure = 0;
    if (std::fflush(file.stream) != 0 || std::ferror(file.stream))
        failure = file.sink->error != 0 ? file.sink->error : EIO;
    if (failure == 0 && fsync(file.descriptor) != 0)
        failure = errno;
    // The target may have been replaced since it was opened: never put the
    // file over anything but a regular file.
    struct stat status;
    if (failure == 0 && lstat(file.target.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        failure = S_ISDIR(status.st_mode) ? EISDIR : EEXIST;
    const std::string folder = folderOf(file.target);
    // An unnamed file is linked while it is open; a named one renamed.
    if (failure == 0 && file.tempPath.empty())
        failure = linkIntoPlace(file.descriptor, folder, file.target);
    if (std::fclose(file.stream) != 0 && failure == 0)
        failure = errno;
    file.stream = nullptr;
    file.sink = nullptr;
    file.descriptor = -1;
    if (failure == 0 && !file.tempPath.empty() && rename(file.tempPath.c_str(), file.target.c_str()) != 0)
        failure = errno;
    if (!file.tempPath.empty()) {
        if (failure != 0)
            unlink(file.tempPath.c_str());
        clearPendingTemp(file.tempPath);
    }
    if (failure != 0) {
        error = "cannot write " + file.path + ": " + reason(failure);
        return false;
    }
    // The new name reaches the disk with the folder's entry.
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
    return true;
}

int outputWriteError(const OutputFile& file)
{
    return file.sink != nullptr ? file.sink->error : 0;
}

void abandonOutputFile(OutputFile& file)
{
    if (file.stream != nullptr) {
        std::fclose(file.stream);
        file.stream = nullptr;
        file.sink = nullptr;
        file.descriptor = -1;
    }
    if (!file.tempPath.empty()) {
        unlink(file.tempPath.c_str());
        clearPendingTemp(file.tempPath);
        file.tempPath.clear();
    }
}

void watchTemporaryFiles(void (*watcher)(const char* path))
{
    temporaryWatcher = watcher;
}

void removeOutputFilesOnSignals()
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        std::signal(signal, removePendingTempAndDie);
}

namespace {

// The PNG into an open output file, which it commits or abandons.
bool writeOpenPng(OutputFile& file, const unsigned char* pixels, int width, int height, int channels, bool bottomUp,
                  std::string& error)
{
    const std::string& path = file.path;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // A negative stride makes libpng walk the rows from the last in memory
    // to the first: GL's bottom-up rows come out top-down with no copy.
    const long stride = static_cast<long>(width) * channels;
    const png_int_32 rowStride = static_cast<png_int_32>(bottomUp ? -stride : stride);
    if (!png_image_write_to_stdio(&image, file.stream, 0, pixels, rowStride, nullptr)) {
        const int saved = file.sink->error;
        const std::string message = image.message;
        png_image_free(&image);
        abandonOutputFile(file);
        error = "cannot write " + path + ": " + (saved != 0 ? reason(saved) : message);
        return false;
    }
    return commitOutputFile(file, error);
}

} // namespace

bool writePngFile(const std::string& path, const unsigned char* pixels, int width, int height, int channels,
                  bool bottomUp, std::string& error)
{
    if (width < 1 || height < 1 || (channels != 3 && channels != 4) || pixels == nullptr ||
        static_cast<long>(width) * channels > INT32_MAX) {
        error = "cannot write " + path + ": no picture PNG can hold (" + std::to_string(width) + " x " +
                std::to_string(height) + ", " + std::to_string(channels) + " channels)";
        return false;
    }
    OutputFile file;
    if (!openOutputFile(file, path, error))
        return false;
    try {
        return writeOpenPng(file, pixels, width, height, channels, bottomUp, error);
    } catch (...) {
        // Out of memory while writing: no temporary file stays behind.
        abandonOutputFile(file);
        throw;
    }
}

bool readPngFile(const std::string& path, std::vector<unsigned char>& rgba, int& width, int& height, std::string& error)
{
    return readPngFile(path, rgba, width, height, 4, false, error);
}

bool readPngFile(const std::string& path, std::vector<unsigned char>& pixels, int& width, int& height, int channels,
                 bool bottomUp, std::string& error)
{
    if (channels != 3 && channels != 4) {
        error = "cannot read " + path + ": " + std::to_string(channels) + " channels asked for";
        return false;
    }
    FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) {
        error = "cannot read " + path + ": " + reason(errno);
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    bool ok = png_image_begin_read_from_stdio(&image, stream) != 0;
    if (ok) {
        image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
        try {
            pixels.resize(PNG_IMAGE_SIZE(image));
        } catch (...) {
            png_image_free(&image);
            std::fclose(stream);
            throw;
        }
        const png_int_32 stride = static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(image));
        ok = png_image_finish_read(&image, nullptr, pixels.data(), bottomUp ? -stride : stride, nullptr) != 0;
    }
    if (!ok) {
        error = "cannot read " + path + ": " + image.message;
        png_image_free(&image);
        pixels.clear();
    } else {
        width = static_cast<int>(image.width);
        height = static_cast<int>(image.height);
    }
    std::fclose(stream);
    return ok;
}

std::vector<unsigned char> rgbFromRgba(const std::vector<unsigned char>& rgba)
{
    std::vector<unsigned char> rgb(rgba.size() / 4 * 3);
    for (size_t i = 0, j = 0; i < rgb.size(); i += 3, j += 4) {
        rgb[i] = rgba[j];
        rgb[i + 1] = rgba[j + 1];
        rgb[i + 2] = rgba[j + 2];
    }
    return rgb;
}
