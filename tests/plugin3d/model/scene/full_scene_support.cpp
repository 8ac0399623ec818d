/*
 * Builds and reloads the full test scene: a surface depository, layer-file helpers and the scene
 * builder. SurfaceDepository keeps one StoredSettings record per display choice and writes its
 * layer file name after the base class's data. LoadFromStream remembers the loading project, and
 * EndOperation after a load uses it to refill the surface from the layer file the project finds.
 * WriteLayer samples a shape function into a float layer, and FillSurfaceFromLayer turns such a
 * layer into a node grid with Z rescaled. BuildFullScene joins these to make surfaces, lights,
 * cameras, viewers and depository records, and FullSceneClasses must be alive for a saved scene's
 * depositories to load.
 */
#include "tests/plugin3d/model/scene/full_scene_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "outside/basecore/data_type.h"
#include "outside/basecore/rdp_layer.h"
#include "plugin3d/model/core/k_rtd_registry.h"
#include "plugin3d/model/core/k_strings.h"
#include "plugin3d/model/render/k_rdp_file.h"
#include "plugin3d/model/scene/k_diffuse_reflection.h"
#include "plugin3d/model/scene/k_lights3d.h"
#include "tests/plugin3d/model/core/core_test_support.h"
#include "tests/plugin3d/model/scene/scene_pictures.h"

namespace kelvora::test {

IMPLEMENT_TCLASS(SurfaceDepository, TKDepositoryCustomConstruction3D)

namespace {

// The payload of a record: the settings, each field 4 bytes.
struct StoredSettings {
    // Six 4-byte fields make a 24-byte record; the uint8 flags of TSurfaceSettings are widened to
    // int32 when stored.
    std::int32_t enabled, visible, smooth, lighting, mode, step;
};

// A camera at eye looking at target, x to the right and y up in the picture.
void Look(TKEyeSystem3D& camera, const TVector3D& eye, const TVector3D& target, double screenDistance)
{
    TVector3D forward{target.x - eye.x, target.y - eye.y, target.z - eye.z}, up;
    VectorNormalize(forward, forward);
    const TVector3D right{1, 0, 0};
    // Up is the cross of right and forward; for the Front camera forward is (0, 640, -400)
    // normalized with no x part, so up comes out about (0, 0.53, 0.85), pointing up the z axis.
    VectorCross(right, forward, up);
    camera.SetScreenDistance(screenDistance);
    // The columns are the camera's x, y and z axes in that order, with the eye as origin.
    camera.Basis()->SetPlacement(FromColumns(right, up, forward), eye);
}

double Hill(double u, double v)
{
    // A gentle ramp 0.5·v plus a bump centred at (0.6, 0.45); at the centre the value is 0.5·0.45
    // + 1 = 1.225.
    const double a = (u - 0.6) / 0.2, b = (v - 0.45) / 0.22;
    return 0.5 * v + std::exp(-(a * a + b * b));
}

double Waves(double u, double v)
{
    // Values stay within 0.25..0.75.
    return 0.5 + 0.25 * std::sin(9 * u) * std::cos(6 * v);
}

double Dome(double u, double v)
{
    // r is the squared distance from the centre, so the dome is 1 at the centre and clipped to 0
    // once r reaches 1/3 (a corner has r = 0.5).
    const double r = (u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5);
    return std::max(0.0, 1 - 3 * r);
}

// A surface that stores its nodes in the project file: made as a copy of source read from
// a record whose flags ask for the nodes, as a file saved with them gives it.
TKSurface3D* StoringCopy(TKSurface3D& source)
{
    MemoryStream part;
    // The base class's data comes first in the full stream, so its length locates the surface's
    // own fields; the int32 20 bytes past it is read as flags.
    const int head = source.TKCustomConstruction3D::SaveToStream(&part);
    MemoryStream stream;
    source.SaveToStream(&stream);
    std::int32_t flags = 0;
    std::memcpy(&flags, stream.bytes.data() + head + 20, 4);
    flags |= 2;
    std::memcpy(stream.bytes.data() + head + 20, &flags, 4);
    // A 4-byte length and then BufferSize bytes copied from row 0 onward are appended, so the node
    // rows are read as one block starting at row 0.
    const auto size = std::int32_t(source.BufferSize());
    stream.SetPosition(std::int64_t(stream.bytes.size()));
    stream.Write(&size, 4);
    stream.Write(source.NodeRow(0), size);
    // Rewound so the copy reads the record from its start; LinkObjects follows with the same
    // stream.
    stream.SetPosition(0);
    TKSurface3D* copy = TKSurface3D::New(nullptr);
    copy->LoadFromStream(&stream);
    copy->LinkObjects(&stream);
    return copy;
}

}  // namespace

// --- the surface depository ------------------------------------------------------------------------

int SurfaceDepository::RecordSize() const
{
    return sizeof(StoredSettings);
}

void SurfaceDepository::ApplyCurrentRecord()
{
    auto* surface = ObjectAs<TKSurface3D>(Construction());
    const auto* stored = static_cast<const StoredSettings*>(GetRecordData(CurrentRecord()));
    // Silently does nothing when the construction is not a surface or the current record has no
    // data.
    if (!surface || !stored) return;
    TSurfaceSettings settings;
    // Narrowed back to uint8, so only the low 8 bits of each stored flag survive.
    settings.Enabled = std::uint8_t(stored->enabled);
    settings.Visible = std::uint8_t(stored->visible);
    settings.SmoothShading = std::uint8_t(stored->smooth);
    settings.Lighting = stored->lighting;
    settings.Mode = stored->mode;
    settings.Step = stored->step;
    surface->ApplySettings(settings);
}

int SurfaceDepository::AddRecord(const std::string& name, const TSurfaceSettings& settings)
{
    // New records go at the end, so the third AddRecord returns index 2.
    const int index = RecordCount();
    SetRecordCount(index + 1);
    SetRecordName(index, name);
    *static_cast<StoredSettings*>(GetRecordData(index)) = {settings.Enabled,       settings.Visible,
                                                           settings.SmoothShading, settings.Lighting,
                                                           settings.Mode,          settings.Step};
    return index;
}

int SurfaceDepository::SaveToStream(TKObjectsStream* stream)
{
    const int bytes = TKDepositoryCustomConstruction3D::SaveToStream(stream);
    // A negative byte count from the base is passed on unchanged; otherwise the count includes the
    // layer file name, which LoadFromStream reads back in the same order.
    return bytes < 0 ? bytes : bytes + WriteStringTo(stream, layerFile);
}

std::function<void()>& OnSurfaceDepositoryLoaded()
{
    // One hook shared by every depository, empty until a test sets it, hence the check before
    // calling it.
    static std::function<void()> hook;
    return hook;
}

int SurfaceDepository::LoadFromStream(TKObjectsStream* stream)
{
    const int bytes = TKDepositoryCustomConstruction3D::LoadFromStream(stream);
    if (bytes < 0) return bytes;
    // Kept only until EndOperation, which needs the project to search for the layer file.
    m_loadingProject = stream ? ObjectAs<TKelvora3DProject>(stream->GetProject()) : nullptr;
    const int all = bytes + ReadStringFrom(stream, layerFile);
    // Runs after the layer name is read and before EndOperation refills the surface.
    if (OnSurfaceDepositoryLoaded()) OnSurfaceDepositoryLoaded()();
    return all;
}

int SurfaceDepository::EndOperation(int kind)
{
    TKelvora3DProject* project = m_loadingProject;
    // Cleared before any early return so a later operation never sees a project from an earlier
    // load.
    m_loadingProject = nullptr;
    auto* surface = ObjectAs<TKSurface3D>(Construction());
    // Surface C has no layer file, since its nodes come from the stream, so it stops here.
    if (kind != kokLoad || !project || !surface || layerFile.empty()) return 0;
    // A copy is searched because FindFile may rewrite the name to where the file was found, while
    // layerFile keeps the stored name.
    std::string name = layerFile;
    layerFound = project->FindFile(name);
    // 100 and 60 match what BuildFullScene used for surfaces A and B.
    if (layerFound) FillSurfaceFromLayer(*surface, name, 100, 60);
    return 0;
}

// --- layers and surfaces ---------------------------------------------------------------------------

std::string WriteLayer(const std::string& path, int width, int height, double (*shape)(double u, double v))
{
    CRDPLayer layer;
    void** rows = layer.CreateLayer(path.c_str(), width, height, int(DataType::F32));
    EXPECT_NE(rows, nullptr);
    // On failure nothing is written and the path is still returned; the EXPECT has already failed
    // the test.
    if (!rows) return path;
    for (int y = 0; y < height; ++y) {
        auto* row = static_cast<float*>(rows[y]);
        // u and v run from 0 at the first sample to 1 at the last; BuildFullScene keeps each side
        // at least 2 (the dome uses max(grid/4, 2)).
        for (int x = 0; x < width; ++x) row[x] = float(shape(x / double(width - 1), y / double(height - 1)));
    }
    EXPECT_TRUE(layer.CloseLayer());
    return path;
}

void FillSurfaceFromLayer(TKSurface3D& surface, const std::string& layerFile, float half, float height)
{
    TOwned<TKRDPFile> file(TKRDPFile::New(nullptr));
    file->Open(layerFile, 3, 1, 1);
    TKLayer* layer = file->Count() > 0 ? file->GetLayer(0) : nullptr;
    // ASSERT_NE returns from this void function at once when the file has no layer.
    ASSERT_NE(layer, nullptr);
    layer->BeginAccess();
    surface.BeginGridUpdate(0);
    surface.SetSize(layer->Width(), layer->Height());
    // Starting at +max and -max lets the first sample set both bounds.
    float low = std::numeric_limits<float>::max(), high = -low;
    std::vector<float> z(std::size_t(surface.Width()));
    for (int j = 0; j < surface.Height(); ++j) {
        TSurfaceNode* row = surface.NodeRow(j);
        layer->ReadRowAs(j, z.data(), surface.Width());
        for (int i = 0; i < surface.Width(); ++i) {
            float* v = row[i].Values;
            // With Width 5 and half 100, X runs -100, -50, 0, 50, 100.
            v[kssX] = -half + float(i) * 2 * half / float(surface.Width() - 1);
            v[kssY] = -half + float(j) * 2 * half / float(surface.Height() - 1);
            v[kssZ] = z[std::size_t(i)];
            v[kssRed] = v[kssGreen] = v[kssBlue] = 1;
            low = std::min(low, v[kssZ]);
            high = std::max(high, v[kssZ]);
        }
    }
    // A flat layer gives s = 0, so every Z becomes 0. With low 0.5, high 1.5 and height 60, s = 60
    // and a Z of 1.0 becomes 30.
    const float s = high > low ? height / (high - low) : 0;
    for (int j = 0; j < surface.Height(); ++j)
        for (int i = 0; i < surface.Width(); ++i) {
            // A second pass is needed because low and high are only known once every row has been
            // read.
            float& v = *surface.NodeSlot(i, j, kssZ);
            v = (v - low) * s;
        }
    surface.EndGridUpdate(0);
}

// --- the full scene --------------------------------------------------------------------------------

FullScene BuildFullScene(TKelvora3DProject& project, const std::string& folder, int grid, int width,
                         int height)
{
    FullScene scene;
    // With grid 40 the layers are 40×40, 40×30 and 10×10.
    scene.layers = {WriteLayer(folder + "/hill.rdp", grid, grid, Hill),
                    WriteLayer(folder + "/waves.rdp", grid, grid * 3 / 4, Waves),
                    WriteLayer(folder + "/dome.rdp", std::max(grid / 4, 2), std::max(grid / 4, 2), Dome)};
    TOwned<TKSimpleDiffuseReflection> law(TKSimpleDiffuseReflection::New());
    const TMatrix3D identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    const TVector3D places[3] = {{0, 0, 0}, {-230, 60, 0}, {220, 80, 10}};
    for (int k = 0; k < 3; ++k) {
        TOwned<TKSurface3D> made(TKSurface3D::New(nullptr));
        // Surface C is spread over ±60 instead of ±100.
        FillSurfaceFromLayer(*made, scene.layers[std::size_t(k)], k == 2 ? 60.0f : 100.0f, 60);
        made->SetReflection(law.get());
        made->SetSmoothShading(1);
        made->SetName(std::string("Surface ") + char('A' + k));
        // For C the project gets the copy that stores its nodes, and made deletes the original at
        // the end of the iteration; A and B are released to the project.
        TKSurface3D* surface = k == 2 ? StoringCopy(*made) : made.release();
        surface->Basis()->SetPlacement(identity, places[k]);
        project.AddObject(nullptr, surface);
        scene.surfaces[k] = surface;
    }

    auto* ambient = TKAmbientLight3D::New(nullptr);
    ambient->SetColor({0.2, 0.22, 0.3});
    project.AddObject(nullptr, ambient);
    auto* flat = TKFlatSpringLight3D::New(nullptr);
    flat->Basis()->SetPlacement(FrameAlong({0.6, 0.5, -1}), {0, 0, 0});
    flat->UpdateDirection();
    flat->SetColor(0.4, 0.36, 0.3);
    project.AddObject(nullptr, flat);
    auto* point = TKPointSpringLight3D::New(nullptr);
    point->Basis()->SetPlacement(FrameAlong({120, 320, -280}), {-150, -300, 320});
    point->UpdatePlacement();
    point->SetColor(0.7, 0.55, 0.35);
    point->SetAttenuation(0.8, 0.002, 0);
    point->SetSpot(4, 0.8);
    project.AddObject(nullptr, point);

    for (int k = 0; k < 2; ++k) {
        auto* camera = TKEyeSystem3D::New(nullptr);
        camera->SetName(k == 0 ? "Front" : "High");
        if (k == 0)
            Look(*camera, {0, -620, 420}, {0, 20, 20}, 260);
        else
            Look(*camera, {-60, -260, 760}, {0, 30, 0}, 240);
        project.AddObject(nullptr, camera);
        scene.cameras[k] = camera;
    }

    const int colourTypes[3] = {1, 4, 5};
    // Viewers 1 and 3 use the Front camera, viewer 2 the High one.
    const int viewerCameras[3] = {0, 1, 0};
    for (int k = 0; k < 3; ++k) {
        auto* ds = TKDrawingSystem3D::New(nullptr);
        ds->SetName("Viewer " + std::to_string(k + 1));
        ds->SetImageSize(width, height);
        ds->SetColorType(colourTypes[k]);
        ds->SetBackground({0.05, 0.06, 0.1});
        ds->BeginSetup(0);
        ds->Canvas()->SetChannelEnabled(2, true);
        ds->Canvas()->SetChannelEnabled(3, true);
        ds->EndSetup(0);
        if (k == 0) {
            // Only viewer 1, colour type 1, gets a ramp.
            ds->SetRampStartColor({0.05, 0.02, 0.15});
            ds->SetRampEndColor({1, 0.9, 0.5});
        }
        project.AddObject(nullptr, ds);
        project.SetViewerCamera(ds, scene.cameras[viewerCameras[k]]);
        scene.viewers[k] = ds;
    }

    // How each viewer shows the surfaces: by default smooth triangles; viewer 3 draws the
    // hill as a wire grid, viewer 2 the waves as points. Set as an editor's Apply sets them:
    // inside a scene edit, then every viewer is redrawn.
    project.BeginSceneEdit(0);
    for (int k = 0; k < 3; ++k) {
        auto* depository = ObjectAs<SurfaceDepository>(project.GetDepository(scene.surfaces[k]));
        EXPECT_NE(depository, nullptr);
        if (!depository) continue;
        // Only A and B get a layer file, so EndOperation refills only them after a load.
        if (k < 2) depository->layerFile = scene.layers[std::size_t(k)];
        TSurfaceSettings triangles;
        triangles.SmoothShading = 1;
        // The records land at indices 0, 1 and 2, which the SetDrawingRecord calls below rely on.
        depository->AddRecord("Triangles", triangles);
        TSurfaceSettings lines = triangles;
        lines.Mode = ksmLines;
        lines.Step = 3;
        depository->AddRecord("Lines", lines);
        TSurfaceSettings points = triangles;
        points.Mode = ksmPoints;
        points.Step = 2;
        depository->AddRecord("Points", points);
        // The hill in viewer 3 uses record 1, Lines; the waves in viewer 2 use record 2, Points.
        if (k == 0) depository->SetDrawingRecord(depository->AddDrawing(scene.viewers[2]), 0, 1);
        if (k == 1) depository->SetDrawingRecord(depository->AddDrawing(scene.viewers[1]), 0, 2);
    }
    project.RedrawObject(nullptr);
    project.EndSceneEdit(0);

    auto* notes = TKCustomChangeObjectList::New(nullptr);
    notes->SetName("Notes");
    project.AddObject(nullptr, notes);
    return scene;
}

FullSceneClasses::FullSceneClasses()
{
    RegisterClassBranch(SurfaceDepository::StaticClass());
    RegisterDepositoryClass(SurfaceDepository::StaticClass(), TKSurface3D::StaticClass());
}

FullSceneClasses::~FullSceneClasses()
{
    // Undone in the reverse of the constructor's order.
    UnregisterDepositoryClass(SurfaceDepository::StaticClass(), TKSurface3D::StaticClass());
    UnregisterClassBranch(SurfaceDepository::StaticClass());
}

// --- pictures ---------------------------------------------------------------------------------------

std::vector<TKDrawingSystem3D*> DrawingSystemsOf(TKelvora3DProject& project)
{
    std::vector<TKDrawingSystem3D*> systems;
    for (int i = 0; i < project.ViewerCount(); ++i)
        if (auto* ds = ObjectAs<TKDrawingSystem3D>(project.GetDrawingSystem(i))) systems.push_back(ds);
    return systems;
}

}  // namespace kelvora::test
