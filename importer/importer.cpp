#include "importer/importer.h"

#include <algorithm>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "fastbmp/fast256.h"
#include "importer/blendfile.h"
#include "importer/gltfextras.h"
#include "platform/bytereader.h"
#include "platform/fileio.h"
#include "platform/ioerror.h"
#include "platform/parallel.h"
#include "platform/paths.h"
#include "wal/walwrite.h"

namespace {

// More frames than any model needs; a file whose keys lie further apart is
// refused before its frames are allocated.
constexpr int64_t kMostFrames = 100000;

// Assimp's own default for files that give no tick rate.
constexpr double kDefaultTicksPerSecond = 25.0;

std::string BaseName(const std::string& path)
{
    std::string name = ExtractFileName(path);
    const std::string ext = ExtractFileExt(name);
    return name.substr(0, name.size() - ext.size());
}

std::string NumberedName(const std::string& name, int64_t number)
{
    char digits[24];
    std::snprintf(digits, sizeof digits, "%02lld", static_cast<long long>(number));
    // A name that ends in digits itself ("Action.001") keeps them apart from
    // the frame number, so that the viewer's sequence chooser, which drops
    // trailing digits, still tells "Action.001" from "Action.002".
    const bool endsInDigit = !name.empty() && name.back() >= '0' && name.back() <= '9';
    return name + (endsInDigit ? "_" : "") + digits;
}

// A name as the game finds its files: a relative path below the data
// directory with forward slashes, naming a picture.
bool IsGamePath(const std::string& name)
{
    if (name.empty() || name.size() > 63 || name.front() == '/' || name.find('/') == std::string::npos)
        return false;
    if (name.find('\\') != std::string::npos || name.find(':') != std::string::npos ||
        name.find("..") != std::string::npos || name.find("//") != std::string::npos)
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || c >= 0x7F)
            return false;
    const std::string ext = LowerAscii(ExtractFileExt(name));
    return ext == ".wal" || ext == ".tga" || ext == ".png" || ext == ".pcx";
}

// The skin that a material's image names: its name when that is a game
// path; a game path without an extension (Blender keeps an image's name
// but drops its extension: "models/hero/body") names a WAL. "" for any
// other name.
std::string SkinNameOfImage(const std::string& name)
{
    if (IsGamePath(name))
        return name;
    if (!name.empty() && name.back() != '/' && ExtractFileExt(name).empty() && IsGamePath(name + ".wal"))
        return name + ".wal";
    return {};
}

std::string PercentDecoded(const std::string& uri)
{
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size() + 0 && hex(uri[i + 1]) >= 0 && hex(uri[i + 2]) >= 0) {
            out += static_cast<char>(hex(uri[i + 1]) * 16 + hex(uri[i + 2]));
            i += 2;
        } else {
            out += uri[i];
        }
    }
    return out;
}

// ---- The scene as the sampling walks it ----

struct NodeEntry {
    const aiNode* node = nullptr;
    int32_t parent = -1;      // index into the list; parents come first
};

struct BoneEntry {
    int32_t node = -1;
    aiMatrix4x4 offset;
};

// One mesh as placed by one node.
struct Instance {
    const aiMesh* mesh = nullptr;
    int32_t node = 0;
    int32_t firstPosition = 0;
    std::vector<BoneEntry> bones;
    // Per vertex, its weights: (bone, weight) from weightStart[v] to weightStart[v + 1].
    std::vector<uint32_t> weightStart;
    std::vector<std::pair<int32_t, float>> weights;
    std::vector<float> defaultMorph;   // per morph target: its weight at rest
};

// The pose of one sampled moment: each node's transform in the scene, each
// instance's morph weights.
struct Pose {
    std::vector<aiMatrix4x4> global;
    std::vector<std::vector<float>> morph;
};

struct Scene {
    std::string path;
    std::string baseName;
    const aiScene* scene = nullptr;
    GltfExtras extras;
    std::vector<NodeEntry> nodes;
    std::map<std::string, int32_t> nodeByName;
    std::vector<Instance> instances;
    int32_t positions = 0;
    bool normals = true;
    float unit = 1;           // one unit of the file in model units (metres)
};

[[noreturn]] void Fail(const std::string& path, const std::string& text) { throw QorError(path + ": " + text); }

void CollectNodes(Scene& s, const aiNode* node, int32_t parent, int depth)
{
    if (depth > 1000)
        Fail(s.path, "its node hierarchy is too deep");
    const int32_t index = static_cast<int32_t>(s.nodes.size());
    s.nodes.push_back({node, parent});
    s.nodeByName.try_emplace(node->mName.C_Str(), index);
    for (unsigned i = 0; i < node->mNumChildren; ++i)
        if (node->mChildren[i])
            CollectNodes(s, node->mChildren[i], index, depth + 1);
}

bool HasTriangles(const aiMesh* mesh)
{
    for (unsigned f = 0; f < mesh->mNumFaces; ++f)
        if (mesh->mFaces[f].mNumIndices == 3)
            return true;
    return false;
}

void CollectInstances(Scene& s)
{
    const aiScene* scene = s.scene;
    for (int32_t n = 0; n < static_cast<int32_t>(s.nodes.size()); ++n) {
        const aiNode* node = s.nodes[size_t(n)].node;
        for (unsigned i = 0; i < node->mNumMeshes; ++i) {
            const unsigned m = node->mMeshes[i];
            if (m >= scene->mNumMeshes || !scene->mMeshes[m])
                continue;
            const aiMesh* mesh = scene->mMeshes[m];
            if (!mesh->mVertices || mesh->mNumVertices == 0 || !HasTriangles(mesh))
                continue;
            if (int64_t(s.positions) + mesh->mNumVertices > INT32_MAX)
                Fail(s.path, "it holds too many vertices");
            Instance inst;
            inst.mesh = mesh;
            inst.node = n;
            inst.firstPosition = s.positions;
            s.positions += static_cast<int32_t>(mesh->mNumVertices);
            if (!mesh->mNormals)
                s.normals = false;
            for (unsigned a = 0; a < mesh->mNumAnimMeshes; ++a) {
                const aiAnimMesh* am = mesh->mAnimMeshes[a];
                if (!am || am->mNumVertices != mesh->mNumVertices || !am->mVertices)
                    Fail(s.path, "a morph target's vertices do not match its mesh");
                if (mesh->mNormals && !am->mNormals)
                    s.normals = false;
                inst.defaultMorph.push_back(std::isfinite(am->mWeight) ? am->mWeight : 0.0f);
            }
            if (mesh->mNumBones) {
                std::vector<std::vector<std::pair<int32_t, float>>> perVertex(mesh->mNumVertices);
                for (unsigned b = 0; b < mesh->mNumBones; ++b) {
                    const aiBone* bone = mesh->mBones[b];
                    if (!bone)
                        continue;
                    auto it = s.nodeByName.find(bone->mName.C_Str());
                    if (it == s.nodeByName.end())
                        Fail(s.path, std::string("the bone \"") + bone->mName.C_Str() + "\" has no node");
                    inst.bones.push_back({it->second, bone->mOffsetMatrix});
                    for (unsigned w = 0; w < bone->mNumWeights; ++w) {
                        const aiVertexWeight& vw = bone->mWeights[w];
                        if (vw.mVertexId < mesh->mNumVertices && std::isfinite(vw.mWeight) && vw.mWeight > 0)
                            perVertex[vw.mVertexId].emplace_back(static_cast<int32_t>(inst.bones.size() - 1),
                                                                 static_cast<float>(vw.mWeight));
                    }
                }
                inst.weightStart.push_back(0);
                for (auto& list : perVertex) {
                    inst.weights.insert(inst.weights.end(), list.begin(), list.end());
                    inst.weightStart.push_back(static_cast<uint32_t>(inst.weights.size()));
                }
            }
            s.instances.push_back(std::move(inst));
        }
    }
    if (s.instances.empty())
        Fail(s.path, "it holds no triangles");
}

// ---- Keys ----

// The key at or before `time`, and in `factor` how far towards the next one
// `time` lies (0 before the first key and after the last).
template <typename Key>
size_t KeySpan(const Key* keys, unsigned count, double time, double& factor)
{
    factor = 0;
    if (count == 1 || time <= keys[0].mTime)
        return 0;
    if (time >= keys[count - 1].mTime)
        return count - 1;
    const Key* at = std::upper_bound(keys, keys + count, time, [](double t, const Key& k) { return t < k.mTime; });
    const size_t i = static_cast<size_t>(at - keys) - 1;
    const double span = keys[i + 1].mTime - keys[i].mTime;
    factor = span > 0 ? (time - keys[i].mTime) / span : 0;
    return i;
}

aiVector3D VectorAt(const aiVectorKey* keys, unsigned count, double time)
{
    double f;
    const size_t i = KeySpan(keys, count, time, f);
    if (f <= 0)
        return keys[i].mValue;
    return keys[i].mValue + (keys[i + 1].mValue - keys[i].mValue) * static_cast<ai_real>(f);
}

aiQuaternion RotationAt(const aiQuatKey* keys, unsigned count, double time)
{
    double f;
    const size_t i = KeySpan(keys, count, time, f);
    if (f <= 0)
        return keys[i].mValue;
    aiQuaternion out;
    aiQuaternion::Interpolate(out, keys[i].mValue, keys[i + 1].mValue, static_cast<ai_real>(f));
    return out.Normalize();
}

// The dense weights of one morph key (`targets` wide).
std::vector<float> KeyWeights(const aiMeshMorphKey& key, size_t targets)
{
    std::vector<float> w(targets, 0.0f);
    for (unsigned j = 0; j < key.mNumValuesAndWeights; ++j)
        if (key.mValues[j] < targets && std::isfinite(key.mWeights[j]))
            w[key.mValues[j]] = static_cast<float>(key.mWeights[j]);
    return w;
}

void MorphAt(const aiMeshMorphAnim* channel, double time, std::vector<float>& weights)
{
    double f;
    const size_t i = KeySpan(channel->mKeys, channel->mNumKeys, time, f);
    std::vector<float> a = KeyWeights(channel->mKeys[i], weights.size());
    if (f > 0) {
        const std::vector<float> b = KeyWeights(channel->mKeys[i + 1], weights.size());
        for (size_t t = 0; t < a.size(); ++t)
            a[t] += (b[t] - a[t]) * static_cast<float>(f);
    }
    weights = std::move(a);
}

// ---- One animation, ready to be sampled ----

struct Channels {
    const aiAnimation* animation = nullptr;
    double ticksPerSecond = kDefaultTicksPerSecond;
    double first = 0, last = 0;                   // in ticks
    std::vector<std::pair<int32_t, const aiNodeAnim*>> nodes;
    // Per instance: the morph channel that drives it, if any.
    std::vector<const aiMeshMorphAnim*> morph;
};

// The time an animation spans. A channel of one key spans nothing: assimp
// gives the parts of a node that a glTF animation leaves alone (its
// rotation and scale when it moves it) one key at time 0, which must not
// stretch an animation whose keys start later. Only an animation of single
// keys alone spans their times.
struct KeySpanOfAnimation {
    bool many = false, one = false;
    double firstMany = 0, lastMany = 0, firstOne = 0, lastOne = 0;

    void Set(double& first, double& last) const
    {
        if (many || one) {
            first = many ? firstMany : firstOne;
            last = many ? lastMany : lastOne;
        }
    }
};

template <typename Key>
void Extend(const Key* keys, unsigned count, KeySpanOfAnimation& span, const std::string& path)
{
    bool& any = count > 1 ? span.many : span.one;
    double& first = count > 1 ? span.firstMany : span.firstOne;
    double& last = count > 1 ? span.lastMany : span.lastOne;
    for (unsigned k = 0; k < count; ++k) {
        const double t = keys[k].mTime;
        if (!std::isfinite(t))
            Fail(path, "an animation has a key at a time that is not a number");
        first = any ? std::min(first, t) : t;
        last = any ? std::max(last, t) : t;
        any = true;
        if (k && t < keys[k - 1].mTime)
            Fail(path, "an animation's keys are not in time order");
    }
}

Channels ChannelsOf(const Scene& s, const aiAnimation* a)
{
    Channels c;
    c.animation = a;
    if (std::isfinite(a->mTicksPerSecond) && a->mTicksPerSecond > 0)
        c.ticksPerSecond = a->mTicksPerSecond;
    KeySpanOfAnimation span;
    for (unsigned i = 0; i < a->mNumChannels; ++i) {
        const aiNodeAnim* ch = a->mChannels[i];
        if (!ch)
            continue;
        auto it = s.nodeByName.find(ch->mNodeName.C_Str());
        if (it == s.nodeByName.end())
            continue;
        if (!ch->mNumPositionKeys && !ch->mNumRotationKeys && !ch->mNumScalingKeys)
            continue;
        Extend(ch->mPositionKeys, ch->mNumPositionKeys, span, s.path);
        Extend(ch->mRotationKeys, ch->mNumRotationKeys, span, s.path);
        Extend(ch->mScalingKeys, ch->mNumScalingKeys, span, s.path);
        c.nodes.emplace_back(it->second, ch);
    }
    c.morph.assign(s.instances.size(), nullptr);
    for (unsigned i = 0; i < a->mNumMorphMeshChannels; ++i) {
        const aiMeshMorphAnim* ch = a->mMorphMeshChannels[i];
        if (!ch || !ch->mNumKeys)
            continue;
        Extend(ch->mKeys, ch->mNumKeys, span, s.path);
        // The channel names the node that holds the mesh (or the mesh); a
        // file with one morphing mesh needs no name to match.
        bool matched = false;
        for (size_t k = 0; k < s.instances.size(); ++k) {
            const Instance& inst = s.instances[k];
            if (inst.defaultMorph.empty())
                continue;
            if (s.nodes[size_t(inst.node)].node->mName == ch->mName || inst.mesh->mName == ch->mName) {
                c.morph[k] = ch;
                matched = true;
            }
        }
        if (!matched)
            for (size_t k = 0; k < s.instances.size(); ++k)
                if (!s.instances[k].defaultMorph.empty() && !c.morph[k])
                    c.morph[k] = ch;
    }
    span.Set(c.first, c.last);
    return c;
}

Pose RestPose(const Scene& s)
{
    Pose pose;
    pose.global.resize(s.nodes.size());
    for (size_t i = 0; i < s.nodes.size(); ++i) {
        const NodeEntry& n = s.nodes[i];
        pose.global[i] = n.parent < 0 ? n.node->mTransformation : pose.global[size_t(n.parent)] * n.node->mTransformation;
    }
    for (const Instance& inst : s.instances)
        pose.morph.push_back(inst.defaultMorph);
    return pose;
}

Pose PoseAt(const Scene& s, const Channels& c, double ticks)
{
    Pose pose;
    std::vector<aiMatrix4x4> local(s.nodes.size());
    for (size_t i = 0; i < s.nodes.size(); ++i)
        local[i] = s.nodes[i].node->mTransformation;
    for (auto [node, ch] : c.nodes) {
        aiVector3D scaling, position;
        aiQuaternion rotation;
        local[size_t(node)].Decompose(scaling, rotation, position);
        if (ch->mNumPositionKeys)
            position = VectorAt(ch->mPositionKeys, ch->mNumPositionKeys, ticks);
        if (ch->mNumRotationKeys)
            rotation = RotationAt(ch->mRotationKeys, ch->mNumRotationKeys, ticks);
        if (ch->mNumScalingKeys)
            scaling = VectorAt(ch->mScalingKeys, ch->mNumScalingKeys, ticks);
        local[size_t(node)] = aiMatrix4x4(scaling, rotation, position);
    }
    pose.global.resize(s.nodes.size());
    for (size_t i = 0; i < s.nodes.size(); ++i) {
        const NodeEntry& n = s.nodes[i];
        pose.global[i] = n.parent < 0 ? local[i] : pose.global[size_t(n.parent)] * local[i];
    }
    for (size_t k = 0; k < s.instances.size(); ++k) {
        std::vector<float> w = s.instances[k].defaultMorph;
        if (c.morph[k])
            MorphAt(c.morph[k], ticks, w);
        pose.morph.push_back(std::move(w));
    }
    return pose;
}

// ---- Frames ----

// Model axes from the file's: the inverse of the export's (exported x, y,
// z = model y, z, x).
Vec3 ModelAxes(const aiVector3D& v, float scale) { return {v.z * scale, v.x * scale, v.y * scale}; }

void AddScaled(aiMatrix4x4& sum, const aiMatrix4x4& m, float w)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            sum[r][c] += m[r][c] * w;
}

aiVector3D TurnOnly(const aiMatrix4x4& m, const aiVector3D& n)
{
    return {m.a1 * n.x + m.a2 * n.y + m.a3 * n.z, m.b1 * n.x + m.b2 * n.y + m.b3 * n.z,
            m.c1 * n.x + m.c2 * n.y + m.c3 * n.z};
}

// The identity to the bit (no -0 among its zeros).
bool IsExactIdentity(const aiMatrix4x4& m)
{
    const aiMatrix4x4 identity;
    return std::memcmp(&m, &identity, sizeof m) == 0;
}

// What multiplying by the identity makes of a vector: each coordinate plus
// zeros, so a -0 becomes +0 and anything else stays as it is.
aiVector3D PlusZero(const aiVector3D& v) { return {v.x + 0.0f, v.y + 0.0f, v.z + 0.0f}; }

// One frame of the scene in `pose`. With `onlyTarget` >= 0, every morphing
// mesh takes that target's own positions (no sums: the file's numbers come
// back as they are).
SourceFrame FrameOf(const Scene& s, const Pose& pose, float scale, int64_t onlyTarget = -1)
{
    // The instances' vertices follow one another, so each frame's arrays
    // are filled in order (without clearing them first).
    SourceFrame frame;
    frame.positions.reserve(size_t(s.positions));
    if (s.normals)
        frame.normals.reserve(size_t(s.positions));
    std::vector<aiMatrix4x4> boneMatrix;
    std::vector<aiVector3D> blended, blendedNormals;
    for (size_t k = 0; k < s.instances.size(); ++k) {
        const Instance& inst = s.instances[k];
        const aiMesh* mesh = inst.mesh;
        const unsigned n = mesh->mNumVertices;
        // The file's own arrays unless weights blend targets into new ones.
        const aiVector3D* base = mesh->mVertices;
        const aiVector3D* normal = mesh->mNormals;
        if (onlyTarget >= 0 && size_t(onlyTarget) < inst.defaultMorph.size()) {
            base = mesh->mAnimMeshes[onlyTarget]->mVertices;
            normal = mesh->mAnimMeshes[onlyTarget]->mNormals;
        } else {
            const std::vector<float>& w = pose.morph[k];
            bool any = false;
            for (size_t t = 0; t < w.size(); ++t) {
                if (w[t] == 0.0f)
                    continue;
                if (!any) {
                    blended.assign(mesh->mVertices, mesh->mVertices + n);
                    if (s.normals)
                        blendedNormals.assign(mesh->mNormals, mesh->mNormals + n);
                    any = true;
                }
                const aiAnimMesh* am = mesh->mAnimMeshes[t];
                for (unsigned v = 0; v < n; ++v)
                    blended[v] += (am->mVertices[v] - mesh->mVertices[v]) * w[t];
                if (s.normals)
                    for (unsigned v = 0; v < n; ++v)
                        blendedNormals[v] += (am->mNormals[v] - mesh->mNormals[v]) * w[t];
            }
            if (any) {
                base = blended.data();
                normal = blendedNormals.data();
            }
        }
        const aiMatrix4x4& placed = pose.global[size_t(inst.node)];
        boneMatrix.clear();
        for (const BoneEntry& b : inst.bones)
            boneMatrix.push_back(pose.global[size_t(b.node)] * b.offset);
        // A mesh placed as it is (no bones, no turn, no move): the file's
        // own numbers, with a -0 made +0 as the product would make it.
        if (inst.bones.empty() && IsExactIdentity(placed)) {
            for (unsigned v = 0; v < n; ++v)
                frame.positions.push_back(ModelAxes(PlusZero(base[v]), scale));
            if (s.normals)
                for (unsigned v = 0; v < n; ++v)
                    frame.normals.push_back(ModelAxes(PlusZero(normal[v]), 1.0f));
            continue;
        }
        aiMatrix4x4 skinned;
        for (unsigned v = 0; v < n; ++v) {
            const aiMatrix4x4* m = &placed;
            if (!inst.bones.empty() && inst.weightStart[v] < inst.weightStart[v + 1]) {
                float total = 0;
                for (uint32_t i = inst.weightStart[v]; i < inst.weightStart[v + 1]; ++i)
                    total += inst.weights[i].second;
                if (total > 0) {
                    skinned = aiMatrix4x4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
                    for (uint32_t i = inst.weightStart[v]; i < inst.weightStart[v + 1]; ++i)
                        AddScaled(skinned, boneMatrix[size_t(inst.weights[i].first)], inst.weights[i].second / total);
                    m = &skinned;
                }
            }
            frame.positions.push_back(ModelAxes(*m * base[v], scale));
            // Directions only: the build takes each at unit length.
            if (s.normals)
                frame.normals.push_back(ModelAxes(TurnOnly(*m, normal[v]), 1.0f));
        }
    }
    return frame;
}

// The animations of a file that key one morph target at a time, each key
// giving one target the weight 1 and all others 0: a model's frames written
// as morph targets. Their targets come back one frame each.
bool KeysOneTargetAtATime(const Scene& s, const std::vector<const aiAnimation*>& animations)
{
    if (animations.empty())
        return false;
    size_t targets = 0;
    for (const Instance& inst : s.instances) {
        if (inst.defaultMorph.empty())
            continue;
        if (targets && inst.defaultMorph.size() != targets)
            return false;
        targets = inst.defaultMorph.size();
    }
    if (!targets)
        return false;
    for (const aiAnimation* a : animations) {
        if (a->mNumChannels || !a->mNumMorphMeshChannels)
            return false;
        for (unsigned i = 0; i < a->mNumMorphMeshChannels; ++i) {
            const aiMeshMorphAnim* ch = a->mMorphMeshChannels[i];
            if (!ch)
                return false;
            for (unsigned k = 0; k < ch->mNumKeys; ++k) {
                int ones = 0;
                for (float w : KeyWeights(ch->mKeys[k], targets)) {
                    if (std::fabs(w - 1.0f) < 1e-6f)
                        ++ones;
                    else if (std::fabs(w) >= 1e-6f)
                        return false;
                }
                if (ones != 1)
                    return false;
            }
        }
    }
    return true;
}

// The target that a key of such an animation gives the weight 1.
int64_t KeyedTarget(const aiMeshMorphKey& key, size_t targets)
{
    const std::vector<float> w = KeyWeights(key, targets);
    for (size_t t = 0; t < w.size(); ++t)
        if (std::fabs(w[t] - 1.0f) < 1e-6f)
            return static_cast<int64_t>(t);
    return -1;
}

std::string AnimationName(const Scene& s, const aiAnimation* a, size_t index)
{
    std::string name = a->mName.C_Str();
    if (name.empty() && index < s.extras.animationNames.size())
        name = s.extras.animationNames[index];
    return name;
}

// The name of morph target `t`: the glTF's targetNames, else assimp's.
std::string TargetName(const Scene& s, size_t t, size_t targets)
{
    for (const auto& names : s.extras.targetNames)
        if (names.size() == targets && !names[t].empty())
            return names[t];
    for (const Instance& inst : s.instances)
        if (t < inst.defaultMorph.size() && inst.mesh->mAnimMeshes[t]->mName.length)
            return inst.mesh->mAnimMeshes[t]->mName.C_Str();
    return NumberedName(s.baseName, static_cast<int64_t>(t) + 1);
}

// ---- Planning: which frames a file gives ----

struct PlannedFrames {
    std::string name;             // the animation's (numbered frames) or the file's
    const Channels* channels = nullptr;
    int64_t count = 1;
    double fps = 15;
    int64_t target = -1;          // one target's frame
    bool numbered = true;
};

struct FilePlan {
    std::vector<Channels> channels;
    std::vector<PlannedFrames> runs;
    int64_t frames = 0;
};

FilePlan PlanFrames(const Scene& s, const ImportOptions& options, std::set<std::string>& animationsFound)
{
    FilePlan plan;
    const aiScene* scene = s.scene;
    std::vector<const aiAnimation*> chosen;
    std::vector<std::string> chosenNames;
    for (unsigned i = 0; i < scene->mNumAnimations; ++i) {
        const aiAnimation* a = scene->mAnimations[i];
        if (!a)
            continue;
        const std::string name = AnimationName(s, a, i);
        if (!options.animations.empty()) {
            if (std::find(options.animations.begin(), options.animations.end(), name) == options.animations.end())
                continue;
            animationsFound.insert(name);
        }
        chosen.push_back(a);
        chosenNames.push_back(name);
    }
    if (scene->mNumAnimations == 0) {
        plan.runs.push_back({s.baseName, nullptr, 1, options.fps, -1, false});
        plan.frames = 1;
        return plan;
    }

    if (KeysOneTargetAtATime(s, chosen)) {
        size_t targets = 0;
        for (const Instance& inst : s.instances)
            targets = std::max(targets, inst.defaultMorph.size());
        std::vector<int64_t> order;
        if (options.animations.empty()) {
            for (size_t t = 0; t < targets; ++t)
                order.push_back(static_cast<int64_t>(t));
        } else {
            std::set<int64_t> seen;
            for (const aiAnimation* a : chosen) {
                const aiMeshMorphAnim* ch = a->mMorphMeshChannels[0];
                for (unsigned k = 0; k < ch->mNumKeys; ++k) {
                    const int64_t t = KeyedTarget(ch->mKeys[k], targets);
                    if (t >= 0 && seen.insert(t).second)
                        order.push_back(t);
                }
            }
        }
        for (int64_t t : order)
            plan.runs.push_back({TargetName(s, size_t(t), targets), nullptr, 1, options.fps, t, false});
        plan.frames = static_cast<int64_t>(order.size());
        return plan;
    }

    plan.channels.reserve(chosen.size());
    for (size_t i = 0; i < chosen.size(); ++i) {
        plan.channels.push_back(ChannelsOf(s, chosen[i]));
        const Channels& c = plan.channels.back();
        const double seconds = (c.last - c.first) / c.ticksPerSecond;
        const double steps = std::floor(seconds * options.fps + 1e-4);
        if (!std::isfinite(steps) || steps + 1 > double(kMostFrames))
            Fail(s.path, "the animation \"" + chosenNames[i] + "\" would give more than " + std::to_string(kMostFrames) +
                             " frames");
        const int64_t count = static_cast<int64_t>(steps) + 1;
        const std::string name = chosenNames[i].empty() ? s.baseName : chosenNames[i];
        plan.runs.push_back({name, &c, count, options.fps, -1, true});
        plan.frames += count;
        if (plan.frames > kMostFrames)
            Fail(s.path, "its animations would give more than " + std::to_string(kMostFrames) + " frames");
    }
    return plan;
}

// ---- Reading ----

// One unit of a file in metres, the model's unit, where the file states its
// own and assimp hands its numbers over as they are: an FBX file's are in
// centimetres times its UnitScaleFactor (Blender writes 1 for its metres).
// assimp applies a Collada file's <unit> itself; glTF is in metres; OBJ and
// the other formats state no unit and are taken as they are.
float UnitOf(const aiScene* scene, const std::string& extension)
{
    if (extension != "fbx" || !scene->mMetaData)
        return 1;
    double factor = 0;
    float single = 0;
    if (!scene->mMetaData->Get("UnitScaleFactor", factor)) {
        if (!scene->mMetaData->Get("UnitScaleFactor", single))
            return 0.01f;
        factor = single;
    }
    return std::isfinite(factor) && factor > 0 ? static_cast<float>(factor * 0.01) : 0.01f;
}

// Formats that assimp lists but whose files it cannot really read, as
// found on the files of its own test set: what to say instead of its
// internal errors (or of a model made of nothing), before it is asked.
// "" for any other file.
std::string FormatNotRead(const std::string& path, std::span<const uint8_t> bytes)
{
    const std::string ext = LowerAscii(ExtractFileExt(path));
    const auto starts = [&](const char* magic, size_t at = 0) {
        const size_t n = std::strlen(magic);
        return bytes.size() >= at + n && std::memcmp(bytes.data() + at, magic, n) == 0;
    };
    const std::string instead = "export glTF 2.0 (.glb) from the program that made it";
    if (ext == ".irr" || ext == ".irrmesh")
        return "Irrlicht files cannot be read: this system's assimp fails on them; " + instead;
    if (ext == ".ter" || starts("TERRAGEN"))
        return "Terragen terrains cannot be read: this system's assimp fails on them; " + instead;
    if (starts("FORM") && starts("LWOB", 8))
        return "LightWave objects of the old kind (LWOB) cannot be read: this system's assimp fails on them; save it as "
               "a LightWave 6 object (LWO2), or " + instead;
    if (starts("\xFF\xFE") || starts("\xFE\xFF"))
        return "the file is written in UTF-16, which this system's assimp cannot read; save it as UTF-8, or " + instead;
    return {};
}

class SceneReader {
public:
    Scene Read(const ImportInput& input)
    {
        Scene s;
        s.path = input.path;
        s.baseName = BaseName(input.path);
        std::vector<uint8_t> owned;
        std::span<const uint8_t> bytes = input.bytes;
        if (!input.inMemory) {
            try {
                owned = ReadFileBytes(input.path);
            } catch (const QorError& e) {
                Fail(s.path, e.what());
            }
            bytes = owned;
        }
        if (bytes.empty())
            Fail(s.path, "the file is empty");
        if (const std::string why = FormatNotRead(input.path, bytes); !why.empty())
            Fail(s.path, why);
        s.extras = ReadGltfExtras(bytes);
        if (s.extras.isGltf && s.extras.version != 2)
            Fail(s.path, "glTF " + std::to_string(s.extras.version) +
                             ".0 files are not read, only glTF 2.0; export glTF 2.0 from the program that made it");
        if (!s.extras.problem.empty())
            Fail(s.path, "damaged glTF file: " + s.extras.problem);
        if (!s.extras.isGltf && LowerAscii(ExtractFileExt(input.path)) == ".gltf")
            Fail(s.path, "damaged glTF file: its JSON cannot be read");
        // A binary glTF states its length: a file cut short says so plainly
        // rather than being "no model".
        if (bytes.size() >= 12 && std::memcmp(bytes.data(), "glTF", 4) == 0) {
            const uint64_t length = GetU32(bytes.data() + 8);
            if (length > bytes.size())
                Fail(s.path, "the file ends early (" + std::to_string(bytes.size()) + " of " + std::to_string(length) +
                                 " bytes)");
            // Its chunks must lie inside it: assimp would allocate what a
            // damaged chunk length says before it finds the file too short.
            uint64_t at = 12;
            while (at + 8 <= bytes.size()) {
                const uint64_t chunk = GetU32(bytes.data() + at);
                if (at + 8 + chunk > bytes.size())
                    Fail(s.path, "damaged glTF file: a chunk runs past the end of the file");
                at += 8 + ((chunk + 3) & ~uint64_t(3));
            }
        }

        // UVs flipped: assimp turns every format's coordinates to a bottom-left
        // origin (glTF's own top-left ones included); the model's run
        // downwards, as glTF's.
        const unsigned flags = aiProcess_Triangulate | aiProcess_FlipUVs | aiProcess_ValidateDataStructure;
        const std::string ext = input.format.empty() ? ExtractFileExt(input.path) : input.format;
        const std::string hint = LowerAscii(ext).substr(std::min<size_t>(1, ext.size()));
        if (input.inMemory) {
            // Assimp's text readers look for a NUL at the end, as its own
            // file reading leaves one there. A binary glTF (most of its
            // bytes a buffer) is read by length alone and is not copied.
            const bool binaryGltf = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
            if (binaryGltf) {
                s.scene = importer_.ReadFileFromMemory(bytes.data(), bytes.size(), flags, hint.c_str());
            } else {
                owned.assign(bytes.begin(), bytes.end());
                owned.push_back(0);
                s.scene = importer_.ReadFileFromMemory(owned.data(), owned.size() - 1, flags, hint.c_str());
            }
        } else {
            s.scene = importer_.ReadFile(input.path, flags);
        }
        if (!s.scene) {
            std::string why = importer_.GetErrorString();
            if (why.find("No suitable reader") != std::string::npos || why.empty())
                Fail(s.path, "not a model file that can be read");
            if (why.size() > 200)
                why = why.substr(0, 200) + "...";
            Fail(s.path, "cannot be read as a model (" + why + ")");
        }
        if (!s.scene->mRootNode)
            Fail(s.path, "it holds no triangles");
        s.unit = UnitOf(s.scene, hint);
        CollectNodes(s, s.scene->mRootNode, -1, 0);
        CollectInstances(s);
        return s;
    }

private:
    Assimp::Importer importer_;
};

// The glTF's own index of assimp's material `material`. Assimp numbers a
// glTF's materials in the order its reader first meets them (a node's
// children before its own mesh), not in the file's: a material is found
// again by its name where the file names it once, else by its number.
size_t GltfMaterialOf(const Scene& s, unsigned material)
{
    if (material < s.scene->mNumMaterials && s.scene->mMaterials[material]) {
        aiString name;
        if (s.scene->mMaterials[material]->Get(AI_MATKEY_NAME, name) == AI_SUCCESS && name.length) {
            const auto& names = s.extras.materialNames;
            const auto first = std::find(names.begin(), names.end(), name.C_Str());
            if (first != names.end() && std::find(first + 1, names.end(), name.C_Str()) == names.end())
                return static_cast<size_t>(first - names.begin());
        }
    }
    return material;
}

// The triangles and skins of the first file: corners in GL's order for the
// faces the viewer shows, the reverse of the file's counter-clockwise ones.
void AddTopology(const Scene& s, SourceModel& model, std::vector<unsigned>& materialOfSlot)
{
    std::set<unsigned> used;
    for (const Instance& inst : s.instances)
        used.insert(inst.mesh->mMaterialIndex);
    materialOfSlot.assign(used.begin(), used.end());
    // Skins in the file's own order of materials, which --skin follows.
    std::stable_sort(materialOfSlot.begin(), materialOfSlot.end(),
                     [&](unsigned a, unsigned b) { return GltfMaterialOf(s, a) < GltfMaterialOf(s, b); });
    std::map<unsigned, int32_t> slotOf;
    for (size_t i = 0; i < materialOfSlot.size(); ++i)
        slotOf[materialOfSlot[i]] = static_cast<int32_t>(i);

    for (const Instance& inst : s.instances) {
        const aiMesh* mesh = inst.mesh;
        const aiVector3D* uv = mesh->mTextureCoords[0];
        const int32_t skin = slotOf[mesh->mMaterialIndex];
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            if (face.mNumIndices != 3)
                continue;
            SourceTriangle t;
            t.skin = skin;
            const unsigned order[3] = {face.mIndices[0], face.mIndices[2], face.mIndices[1]};
            for (int c = 0; c < 3; ++c) {
                const unsigned v = order[c];
                if (v >= mesh->mNumVertices)
                    Fail(s.path, "a triangle names a vertex it does not have");
                t.corners[size_t(c)].position = inst.firstPosition + static_cast<int32_t>(v);
                if (uv) {
                    t.corners[size_t(c)].u = std::isfinite(uv[v].x) ? uv[v].x : 0.0f;
                    t.corners[size_t(c)].v = std::isfinite(uv[v].y) ? uv[v].y : 0.0f;
                }
            }
            model.triangles.push_back(t);
        }
    }
}

// The files a material's picture name may mean, the most literal first: as
// written (relative to the model's folder), percent-decoded (a glTF URI),
// with Windows separators ("textures\skin.jpg", ".\skin.jpg"), and the
// bare file name beside the model, since files made on another machine keep
// their author's absolute paths ("C:\Users\...\skin.tga").
std::vector<std::string> PictureCandidates(const std::string& folder, const std::string& written)
{
    std::vector<std::string> out;
    auto add = [&](std::string name) {
        while (name.starts_with("./"))
            name.erase(0, 2);
        if (name.empty())
            return;
        std::string full = name[0] == '/' ? name : folder + name;
        if (std::find(out.begin(), out.end(), full) == out.end())
            out.push_back(std::move(full));
    };
    for (const std::string& name : {written, PercentDecoded(written)}) {
        add(name);
        std::string turned = name;
        std::replace(turned.begin(), turned.end(), '\\', '/');
        const bool drive = turned.size() >= 2 && turned[1] == ':';
        if (!drive)
            add(turned);
        add(ExtractFileName(turned));
    }
    return out;
}

// A file at `path`, or else the one of its folder whose name differs only
// in case (pictures named on a system that ignores case); "" when neither.
std::string ExistingFileIgnoringCase(const std::string& path)
{
    if (FileExists(path))
        return path;
    const std::string folder = ExtractFilePath(path);
    const std::string name = LowerAscii(ExtractFileName(path));
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, error)) {
        const std::string found = entry.path().filename().string();
        if (LowerAscii(found) == name && entry.is_regular_file(error))
            return folder + found;
    }
    return "";
}

// The picture a material shows: embedded in the file, or a file beside it.
MaterialPicture PictureOf(const Scene& s, const ImportInput& input, unsigned material)
{
    MaterialPicture picture;
    if (material >= s.scene->mNumMaterials || !s.scene->mMaterials[material])
        return picture;
    const aiMaterial* m = s.scene->mMaterials[material];
    aiString path;
    if (m->GetTexture(aiTextureType_BASE_COLOR, 0, &path) != AI_SUCCESS &&
        m->GetTexture(aiTextureType_DIFFUSE, 0, &path) != AI_SUCCESS)
        return picture;
    if (const aiTexture* t = s.scene->GetEmbeddedTexture(path.C_Str())) {
        if (t->mHeight == 0 && t->pcData) {
            const auto* p = reinterpret_cast<const uint8_t*>(t->pcData);
            picture.file.assign(p, p + t->mWidth);
            picture.source = "embedded";
        }
        return picture;
    }
    if (input.inMemory || path.length == 0 || path.C_Str()[0] == '*')
        return picture;
    for (const std::string& candidate : PictureCandidates(ExtractFilePath(input.path), path.C_Str())) {
        const std::string found = ExistingFileIgnoringCase(candidate);
        if (found.empty())
            continue;
        try {
            picture.file = ReadFileBytes(found);
            picture.source = found;
            return picture;
        } catch (const QorError&) {
        }
    }
    return picture;
}

int32_t NearestWalSide(int32_t side)
{
    int32_t best = 2;
    for (int32_t p = 2; p <= 256; p *= 2)
        if (std::abs(int64_t(p) - side) <= std::abs(int64_t(best) - side))
            best = p;
    return best;
}

void AddSkins(const Scene& s, const ImportInput& input, const ImportOptions& options,
              const std::vector<unsigned>& materialOfSlot, ImportResult& result)
{
    for (size_t slot = 0; slot < materialOfSlot.size(); ++slot) {
        const unsigned material = materialOfSlot[slot];
        SourceSkin skin;
        MaterialPicture picture = PictureOf(s, input, material);
        picture.slot = static_cast<int32_t>(slot);
        if (slot < options.skinNames.size()) {
            skin.name = options.skinNames[slot];
        } else if (const size_t m = GltfMaterialOf(s, material);
                   m < s.extras.materialImageName.size() && !SkinNameOfImage(s.extras.materialImageName[m]).empty()) {
            skin.name = SkinNameOfImage(s.extras.materialImageName[m]);
        } else {
            skin.name = "models/" + s.baseName + "/skin" + std::to_string(slot) + ".wal";
        }
        picture.gamePath = skin.name;
        // --skin-size, given, is every skin's size (the WALs of --skins-out
        // are scaled to it); else the picture's, so that the coordinates fit
        // the WAL written of it.
        if (!picture.file.empty()) {
            try {
                SkinSizeOfPicture(picture.file, skin.width, skin.height);
            } catch (const QorError& e) {
                result.log.push_back(s.path + ": the picture of skin " + std::to_string(slot) + " cannot be read (" +
                                     e.what() + ")");
                picture.file.clear();
            }
        }
        if (options.skinWidth > 0 && options.skinHeight > 0) {
            skin.width = options.skinWidth;
            skin.height = options.skinHeight;
        }
        if (skin.width <= 0 || skin.height <= 0) {
            skin.width = skin.height = 256;
            result.log.push_back(s.path + ": skin " + std::to_string(slot) +
                                 " has no picture; its size is taken as 256 x 256 (--skin-size)");
        }
        result.model.skins.push_back(skin);
        result.pictures.push_back(std::move(picture));
    }
}

bool SameLayout(const SourceModel& model, const Scene& s)
{
    SourceModel other;
    std::vector<unsigned> unused;
    AddTopology(s, other, unused);
    if (other.triangles.size() != model.triangles.size() || s.positions != int32_t(model.frames.front().positions.size()))
        return false;
    for (size_t i = 0; i < other.triangles.size(); ++i)
        for (int c = 0; c < 3; ++c)
            if (other.triangles[i].corners[size_t(c)].position != model.triangles[i].corners[size_t(c)].position)
                return false;
    return true;
}

} // namespace

ImportResult ImportModel(const std::vector<ImportInput>& inputs, const ImportOptions& options,
                         const ImportProgress& progress)
{
    if (inputs.empty())
        throw QorError("No input files");
    if (!(options.fps > 0) || !std::isfinite(options.fps))
        throw QorError("The frame rate must be a number above 0");
    if (!std::isfinite(options.scale))
        throw QorError("The scale must be a finite number");

    ImportResult result;
    SourceModel& model = result.model;
    std::set<std::string> animationsFound;

    // Each file is read, planned and sampled in turn, so only one scene is
    // held at a time.
    std::vector<int64_t> framesOfInput;
    int64_t done = 0;
    int64_t total = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        ImportInput input = inputs[i];
        std::vector<uint8_t> converted;
        const bool throughBlender = IsBlendFile(input.path);
        if (throughBlender) {
            if (input.inMemory && input.bytes.empty())
                Fail(input.path, "the file is empty");
            converted = BlendSceneAsGlb(input.path, input.inMemory ? input.bytes : std::span<const uint8_t>());
            input.bytes = converted;
            input.inMemory = true;
            input.format = ".glb";
        }
        SceneReader reader;
        const Scene s = reader.Read(input);
        if (i == 0) {
            std::vector<unsigned> materialOfSlot;
            AddTopology(s, model, materialOfSlot);
            AddSkins(s, input, options, materialOfSlot, result);
        } else if (!SameLayout(model, s)) {
            Fail(s.path, "its vertices and triangles do not match those of " + inputs[0].path + " (" +
                             std::to_string(s.positions) + " vertices against " +
                             std::to_string(model.frames.front().positions.size()) + ")");
        }
        const FilePlan plan = PlanFrames(s, options, animationsFound);
        total += plan.frames;
        if (total > kMostFrames)
            Fail(s.path, "the inputs would give more than " + std::to_string(kMostFrames) + " frames");
        RaiseOutOfMemoryFrom([&] {
            // Each frame depends on the scene alone, so they are sampled on
            // several threads, each into its own place.
            const Pose rest = RestPose(s);
            std::vector<std::pair<const PlannedFrames*, int64_t>> jobs;
            for (const PlannedFrames& run : plan.runs)
                for (int64_t f = 0; f < run.count; ++f)
                    jobs.emplace_back(&run, f);
            const size_t first = model.frames.size();
            model.frames.resize(first + jobs.size());
            const int64_t before = done;
            RunInParallel(
                jobs.size(), ThreadsFor(jobs.size(), size_t(s.positions), 20000),
                [&](size_t j, size_t) {
                    const auto [run, f] = jobs[j];
                    SourceFrame& frame = model.frames[first + j];
                    if (run->channels) {
                        const Channels& c = *run->channels;
                        const double ticks = std::min(c.last, c.first + double(f) / run->fps * c.ticksPerSecond);
                        frame = FrameOf(s, PoseAt(s, c, ticks), options.scale * s.unit);
                    } else {
                        frame = FrameOf(s, rest, options.scale * s.unit, run->target);
                    }
                    frame.name = run->numbered ? NumberedName(run->name, f + 1) : run->name;
                },
                [&](size_t finished) {
                    done = before + static_cast<int64_t>(finished);
                    if (progress)
                        progress(done, total);
                });
        });
        std::string line = "Read " + inputs[i].path + (throughBlender ? " through Blender: " : ": ") + std::to_string(s.positions) + " vertices, " +
                           std::to_string(plan.frames) + (plan.frames == 1 ? " frame" : " frames");
        if (!plan.runs.empty() && plan.runs[0].target >= 0)
            line += " (one per morph target)";
        else if (s.scene->mNumAnimations)
            line += " from " + std::to_string(plan.runs.size()) + (plan.runs.size() == 1 ? " animation" : " animations");
        if (s.unit != 1) {
            char metres[32];
            std::snprintf(metres, sizeof metres, "%g", double(s.unit));
            line += "; its unit is " + std::string(metres) + " m, taken as " + metres + " model units";
        }
        result.log.push_back(line);
    }
    for (const std::string& name : options.animations)
        if (!animationsFound.count(name))
            throw QorError("No animation named \"" + name + "\" in the input files");
    if (model.frames.empty())
        throw QorError("The input files give no frames");
    return result;
}

ImportResult ImportModelFiles(const std::vector<std::string>& paths, const ImportOptions& options,
                              const ImportProgress& progress)
{
    std::vector<ImportInput> inputs;
    for (const std::string& p : paths)
        inputs.push_back({p, {}, false, {}});
    return ImportModel(inputs, options, progress);
}

namespace {

const char* const kExtensions[] = {
    ".glb", ".gltf", ".obj", ".fbx", ".dae", ".3ds", ".blend", ".ply", ".stl", ".x", ".lwo", ".lws", ".ase", ".ms3d",
    ".b3d", ".ac", ".off", ".cob", ".irrmesh", ".smd", ".ogex", ".3mf", ".q3o", ".nff", ".xgl", ".zgl", ".md5mesh",
};

} // namespace

bool IsImportableModelFile(const std::string& path)
{
    const std::string ext = LowerAscii(ExtractFileExt(path));
    return std::find(std::begin(kExtensions), std::end(kExtensions), ext) != std::end(kExtensions);
}

std::string ImportableModelPatterns()
{
    std::string out;
    for (const char* ext : kExtensions) {
        if (!out.empty())
            out += ' ';
        out += std::string("*") + ext;
    }
    return out;
}

void SkinSizeOfPicture(std::span<const uint8_t> file, int32_t& width, int32_t& height)
{
    const DecodedPicture picture = DecodePicture(file);
    width = NearestWalSide(picture.width);
    height = NearestWalSide(picture.height);
}

std::vector<uint8_t> SkinWalBytes(std::span<const uint8_t> file, const std::string& gamePath, int32_t width,
                                  int32_t height)
{
    // A fresh picture of the converter: the entries past those the file
    // sets stay black.
    TFast256 picture;
    picture.Assign(DecodePicture(file));
    std::array<std::array<uint8_t, 3>, 256> palette;
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = {picture.Palette[i].r, picture.Palette[i].g, picture.Palette[i].b};
    const WalPicture own{picture.Width, picture.Height, picture.Pixels, palette};
    const bool sized = width > 0 && height > 0;
    const int32_t w = sized ? width : NearestWalSide(picture.Width);
    const int32_t h = sized ? height : NearestWalSide(picture.Height);
    const std::string name = ChangeFileExt(gamePath, ".wal");
    if (w == picture.Width && h == picture.Height)
        return WalFileBytes(name, own);
    std::vector<uint8_t> scaled;
    SampleWalLevel(own, w, h, scaled);
    return WalFileBytes(name, {w, h, scaled, palette});
}
