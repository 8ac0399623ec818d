// The speckle and phase filter kernels alone on 4096 x 4096 images held in memory.
//
// Large windows (all cores, wall time): the median and the Sigma filter at 7 x 7 and
// 17 x 17 against a plain pass, and Sigma 17 x 17 against Sigma 3 x 3 on the same image.
//
// One core (CPU time of the calling thread, which a loaded machine disturbs far less than
// wall time), each peer writing into an output made before it is timed, as ours do:
// - the mean 3 x 3 (at 1024 x 1024 and 4096 x 4096), 7 x 7 and 17 x 17 against OpenCV's blur
//   in this process, in the same run and on the same image: the inner region as a view of the
//   whole image, so that its windows read the same neighbours as ours (ours leave the outer
//   rows and columns to the job). Without OpenCV's headers those lines say so.
// - the median 3 x 3 and 5 x 5 and the phase filter 17 x 17 against OpenCV's medianBlur and a
//   boxFilter phase pipeline on one thread, timed the same way inside Debian's Python on the
//   same images. Without python3-opencv those lines say so and show a ratio of 0.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_registry.h"
#include "modules/convolution/noise_filter_kernels.h"
#include "modules/interferometry/phase_filter_kernels.h"
#include "outside/basecore/data_type.h"
#include "outside/basecore/row_driver.h"

#if TARVENIX_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kSide = 4096;

/// A side x side F32 image in memory with its row table, and an output made with it.
struct Image {
    int side;
    std::vector<float> samples;
    std::vector<const void*> rows;
    std::vector<float*> outRows;
    std::vector<float> out;

    explicit Image(int n) : side(n), samples(std::size_t(n) * n), out(samples.size())
    {
        for (int y = 0; y < n; ++y) {
            rows.push_back(samples.data() + std::size_t(y) * n);
            outRows.push_back(out.data() + std::size_t(y) * n);
        }
    }
    RowSource Source() const { return RowSource{rows.data(), side, side}; }
};

/// Radar intensities: a smooth scene times one-look speckle (exponential noise), side x side.
Image& Speckle(int side = kSide)
{
    static std::map<int, Image*> images;
    Image*& image = images[side];
    if (!image) {
        auto* img = image = new Image(side);
        ForEachRow(side, [&](std::int64_t y, int) {
            std::uint64_t s = 0x9E3779B97F4A7C15ull * std::uint64_t(y + 1);
            float* row = img->samples.data() + std::size_t(y) * side;
            for (int x = 0; x < side; ++x) {
                s ^= s << 13;
                s ^= s >> 7;
                s ^= s << 17;
                const double u = (double(s >> 11) + 0.5) * 0x1p-53;
                const double scene = 200.0 + 150.0 * std::sin(x * 0.003) * std::cos(y * 0.002);
                row[x] = float(-scene * std::log(u));
            }
        });
    }
    return *image;
}

/// A wrapped phase in -π..π of a smooth surface with some noise.
Image& Phase()
{
    static Image* image = [] {
        auto* img = new Image(kSide);
        ForEachRow(kSide, [&](std::int64_t y, int) {
            float* row = img->samples.data() + std::size_t(y) * kSide;
            for (int x = 0; x < kSide; ++x) {
                const double u = double(x) / kSide, v = double(y) / kSide;
                const double p =
                    120 * u * u + 60 * v + 10 * std::sin(6 * u * v) + 0.7 * std::sin(x * 1.7 + y * 2.3);
                row[x] = float(std::remainder(p, 6.283185307179586));
            }
        });
        return img;
    }();
    return *image;
}

/// Every sample read and written once as F32, on all cores.
double PlainPass(Image& img)
{
    return Seconds([&] {
        ForEachRow(kSide, [&](std::int64_t y, int) {
            const float* src = static_cast<const float*>(img.rows[std::size_t(y)]);
            float* dst = img.outRows[std::size_t(y)];
            for (int x = 0; x < kSide; ++x) dst[x] = src[x] * 0.5f;
        });
    });
}

void Noise(Image& img, int filter, int window, int threads)
{
    // Sigma 0.5: the noise of about four looks.
    FilterNoiseImage(int(DataType::F32), img.Source(), NoiseFilterSpec{filter, window, 0.5f},
                     img.outRows.data(), {}, threads);
}

/// OpenCV's single-thread CPU seconds per operation, measured once; empty without OpenCV.
const std::map<std::string, double>& OpenCvSeconds(BenchContext& ctx)
{
    static std::map<std::string, double>* seconds = nullptr;
    if (seconds) return *seconds;
    seconds = new std::map<std::string, double>;
    const std::string speckle = ctx.File("speckle-f32-4k.raw"), phase = ctx.File("phase-f32-4k.raw");
    for (const auto& [path, img] : {std::pair{speckle, &Speckle()}, std::pair{phase, &Phase()}})
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(img->samples.data(), sizeof(float), img->samples.size(), f);
            std::fclose(f);
        }
    const std::string script = ctx.File("opencv-filters.py");
    if (FILE* f = std::fopen(script.c_str(), "w")) {
        std::fprintf(f,
                     "import sys, time\n"
                     "import numpy as np, cv2\n"
                     "cv2.setNumThreads(1)\n"
                     "n = %d\n"
                     "a = np.fromfile(sys.argv[1], dtype=np.float32).reshape(n, n)\n"
                     "p = np.fromfile(sys.argv[2], dtype=np.float32).reshape(n, n)\n"
                     "one = np.ones_like(p)\n"
                     "# Outputs made before the timing, as ours are.\n"
                     "o, px, py, bx, by = (np.zeros_like(p) for i in range(5))\n"
                     "def best(f):\n"
                     "    t = []\n"
                     "    for i in range(5):\n"
                     "        s = time.thread_time(); f(); t.append(time.thread_time() - s)\n"
                     "    return min(t)\n"
                     "def phase():\n"
                     "    cv2.polarToCart(one, p, x=px, y=py)\n"
                     "    cv2.boxFilter(px, -1, (17, 17), dst=bx, normalize=False)\n"
                     "    cv2.boxFilter(py, -1, (17, 17), dst=by, normalize=False)\n"
                     "    cv2.phase(bx, by, angle=o)\n"
                     "print('median3', best(lambda: cv2.medianBlur(a, 3, dst=o)))\n"
                     "print('median5', best(lambda: cv2.medianBlur(a, 5, dst=o)))\n"
                     "print('phase17', best(phase))\n",
                     kSide);
        std::fclose(f);
    }
    // Debian's own Python, which the python3-opencv package installs into.
    const std::string command = "/usr/bin/python3 " + script + " " + speckle + " " + phase + " 2>/dev/null";
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char name[32];
        double s = 0;
        while (std::fscanf(p, "%31s %lf", name, &s) == 2) (*seconds)[name] = s;
        ::pclose(p);
    }
    if (seconds->empty()) std::fprintf(stderr, "filter kernels bench: python3-opencv is not installed\n");
    return *seconds;
}

void RegisterOneCore(const char* name, const char* peer, double (*run)())
{
    RegisterBench(name, std::string("opencv-") + peer + "-1t", [=](BenchContext& ctx) {
        const auto& peers = OpenCvSeconds(ctx);
        const auto found = peers.find(peer);
        BenchTimes times{run(), found == peers.end() ? 0.0 : found->second};
        // No ratio against a peer that did not run.
        if (found == peers.end())
            times.referenceMissing = "python3-opencv (OpenCV for Debian's Python) is not installed";
        return times;
    });
}

/// CPU seconds of one call of `work` on this thread; small images are timed over several
/// calls, so that a run is long beside the clock's grain.
template <class F>
double SecondsPerCall(int side, F&& work)
{
    const int calls = side < kSide ? 16 : 1;
    return CpuSeconds([&] {
               for (int i = 0; i < calls; ++i) work();
           }) /
           calls;
}

/// Our mean against OpenCV's blur on one thread, in turn in every run.
void RegisterMean(const char* name, int side, int window)
{
    RegisterBench(name, "opencv-blur-1t", [=](BenchContext&) {
        Image& img = Speckle(side);
        BenchTimes t;
        t.seconds = SecondsPerCall(side, [&] { Noise(img, kFilterMean, window, 1); });
#if TARVENIX_HAVE_OPENCV
        cv::setNumThreads(1);
        const cv::Mat in(side, side, CV_32F, img.samples.data()), out(side, side, CV_32F, img.out.data());
        const int k = window / 2;
        const cv::Rect inner(k, k, side - 2 * k, side - 2 * k);
        cv::Mat innerIn = in(inner), innerOut = out(inner);
        t.referenceSeconds = SecondsPerCall(side, [&] {
            cv::blur(innerIn, innerOut, cv::Size(window, window), cv::Point(-1, -1), cv::BORDER_REPLICATE);
        });
        // The output is the one it was given, not a new one.
        if (innerOut.data != reinterpret_cast<uchar*>(img.out.data() + std::size_t(k) * side + k))
            t.referenceMissing = "OpenCV did not write into the output it was given";
#else
        t.referenceMissing = "OpenCV's headers (libopencv-imgproc-dev) are not installed";
#endif
        return t;
    });
}

void RegisterLargeWindow(const char* name, int filter, int window)
{
    RegisterBench(name, "plain-pass", [=](BenchContext&) {
        Image& img = Speckle();
        const double seconds = Seconds([&] { Noise(img, filter, window, 0); });
        return BenchTimes{seconds, PlainPass(img)};
    });
}

const bool kRegistered = [] {
    RegisterOneCore("median-3-f32-4k-1t", "median3", [] {
        Image& img = Speckle();
        return CpuSeconds([&] { Noise(img, kFilterMedian, 3, 1); });
    });
    RegisterOneCore("median-5-f32-4k-1t", "median5", [] {
        Image& img = Speckle();
        return CpuSeconds([&] { Noise(img, kFilterMedian, 5, 1); });
    });
    RegisterMean("mean-3-f32-1k-1t", 1024, 3);
    RegisterMean("mean-3-f32-4k-1t", kSide, 3);
    RegisterMean("mean-7-f32-4k-1t", kSide, 7);
    RegisterMean("mean-17-f32-4k-1t", kSide, 17);
    RegisterOneCore("phase-filter-17-f32-4k-1t", "phase17", [] {
        Image& img = Phase();
        void* const* out = reinterpret_cast<void* const*>(img.outRows.data());
        return CpuSeconds(
            [&] { FilterPhaseImage(int(DataType::F32), img.Source(), 17, out, int(DataType::F32), {}, 1); });
    });
    RegisterLargeWindow("median-7-f32-4k", kFilterMedian, 7);
    RegisterLargeWindow("median-17-f32-4k", kFilterMedian, 17);
    RegisterLargeWindow("sigma-3-f32-4k", kFilterSigma, 3);
    RegisterLargeWindow("sigma-7-f32-4k", kFilterSigma, 7);
    RegisterBench("sigma-17-f32-4k", "sigma-3-f32-4k", [](BenchContext&) {
        Image& img = Speckle();
        const double seconds = Seconds([&] { Noise(img, kFilterSigma, 17, 0); });
        return BenchTimes{seconds, Seconds([&] { Noise(img, kFilterSigma, 3, 0); })};
    });
    return true;
}();

}  // namespace
