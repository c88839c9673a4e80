/*
 * Turns a parameter identifier into its help text in English or Japanese, and derives a short
 * display name from that text. tipTextFor tries three sources in a fixed order. First it looks for
 * an exact match in the fixed table. Next, identifiers beginning with "mod" are handled by the
 * slot rule. Last come the step-lane prefixes. If nothing matches, the result is empty.
 * displayNameFor and fixedHelpTextIds read the same tables, so a change to a text's wording before
 * " — " also changes the name shown for that parameter.
 */
#include "ui/HelpTexts.h"

// This file is UTF-8: the Japanese texts are written as they read, and every text becomes a
// juce::String through juce::String::fromUTF8.

namespace talvo::ui
{
namespace
{

// One exact-match entry. Both texts are kept as raw UTF-8 bytes and are only turned into
// juce::String when looked up.
struct FixedText
{
    const char* identifier;
    const char* english;
    const char* japanese;
};

// Parameters with a text of their own. Looked up before the slot and lane rules below, so
// "seq_pitch_range", "seq_pitch_scale", "seq_vel_scale" and "seq_pan_spread" keep their own
// texts although they begin like step-lane identifiers.
// clang-format off
const FixedText fixedTexts[] = {
    { "morph",
      "MORPH — Sweeps the sound from A to B. Choose which side to edit with A / B.",
      "MORPH — A の音色から B の音色へ全体を変化させる。編集する側は A / B で選ぶ" },
    { "seq_pitch_scale",
      "P SCALE — Width of the PITCH lane. 0 sets all steps to the same pitch, 1.0 is 1x.",
      "P SCALE — PITCH レーン全体の振れ幅。0 で全ステップ同じ音程、1.0 が等倍" },
    { "seq_vel_scale",
      "V SCALE — Overall strength of the VEL lane. 0 is silent, 1.0 is 1x.",
      "V SCALE — VEL レーン全体の強さ。0 で無音、1.0 が等倍" },
    { "seq_pan_spread",
      "P SPREAD — Stereo width of the PAN lane. 0 centers all steps, 1.0 is 1x.",
      "P SPREAD — PAN レーン全体の広がり。0 で全ステップ中央、1.0 が等倍" },
    { "vco1_freq",
      "FREQ (VCO 1) — Base pitch of VCO 1. 5 Hz turns it into a wobble instead of a pitch.",
      "FREQ (VCO 1) — VCO 1 の基準の高さ。5 Hz まで下げると音程ではなく揺れになる" },
    { "vco1_wave",
      "WAVE (VCO 1) — Waveform: Tri round / Saw bright / Sqr hollow / Sin pure for bass.",
      "WAVE (VCO 1) — 波形。Tri 丸い / Saw 明るい / Sqr 中空 / Sin 純音（低音向き）" },
    { "vco1_eg_amt",
      "EG AMT (VCO 1) — Pitch modulation by VCF EG. Positive sweeps down (key for kicks).",
      "EG AMT (VCO 1) — VCF EG で音程を動かす量。プラスで高い所から下降（キックの決め手）" },
    { "vco1_seq_en",
      "SEQ (VCO 1) — Turn off to make VCO 1 ignore the sequencer pitch.",
      "SEQ (VCO 1) — オフにすると VCO 1 だけシーケンサーの音程を無視する" },
    { "vco2_freq",
      "FREQ (VCO 2) — Base pitch of VCO 2. The ratio to VCO 1 defines the timbre.",
      "FREQ (VCO 2) — VCO 2 の基準の高さ。VCO 1 との比率で響きが決まる" },
    { "vco2_wave",
      "WAVE (VCO 2) — Waveform: Tri round / Saw bright / Sqr hollow / Sin pure for bass.",
      "WAVE (VCO 2) — 波形。Tri 丸い / Saw 明るい / Sqr 中空 / Sin 純音（低音向き）" },
    { "vco2_eg_amt",
      "EG AMT (VCO 2) — Pitch modulation by VCF EG. Positive sweeps down from high.",
      "EG AMT (VCO 2) — VCF EG で音程を動かす量。プラスで高い所から下降" },
    { "vco2_seq_en",
      "SEQ (VCO 2) — Turn off to make VCO 2 ignore the sequencer pitch.",
      "SEQ (VCO 2) — オフにすると VCO 2 だけシーケンサーの音程を無視する" },
    { "vco_hard_sync",
      "SYNC — Resets VCO 2 on every VCO 1 cycle for a hard, metallic tone.",
      "SYNC — VCO 1 の周期で VCO 2 を強制リセット。金属的で硬い音になる" },
    { "vco_fm_amt",
      "FM AMT — How much one VCO modulates the other. Makes bells and inharmonic tones.",
      "FM AMT — 片方の VCO でもう片方を変調する量。ベルや非整数倍音を作る" },
    { "vco_fm_dir",
      "FM DIR — FM direction. 1->2 means VCO 1 modulates VCO 2.",
      "FM DIR — 変調の向き。1->2 は VCO 1 が VCO 2 を動かす" },
    { "mix_vco1",
      "VCO 1 — Level of VCO 1 sent to the filter.",
      "VCO 1 — VCO 1 をフィルターへ送る量" },
    { "mix_sub",
      "SUB — Adds one octave below VCO 1 to thicken the low-end foundation.",
      "SUB — VCO 1 の 1 オクターブ下を足す。低域の土台を太くする" },
    { "sub_shape",
      "SUB (VCO 1) — Sub waveform. Sqr clicks on deep bass, so Sin is default.",
      "SUB (VCO 1) — サブの波形。Sqr は低い音でプツプツ鳴るので Sine が既定" },
    { "mix_vco2",
      "VCO 2 — Level of VCO 2 sent to the filter.",
      "VCO 2 — VCO 2 をフィルターへ送る量" },
    { "mix_noise",
      "NOISE — Noise level into the filter. Source for snares and hi-hats.",
      "NOISE — ノイズを送る量。スネアやハイハットの素になる" },
    { "vcf_cutoff",
      "CUTOFF — Filter brightness. Lower is darker and rounder, higher is brighter.",
      "CUTOFF — フィルターの明るさ。下げるほど丸く、上げるほど明るい" },
    { "vcf_reso",
      "RESO — Resonance peak at cutoff. Self-oscillates when turned all the way up.",
      "RESO — カットオフ付近の強調。上げきるとフィルター自体が発振する" },
    { "vcf_mode",
      "MODE — Filter type. LP cuts high frequencies, HP cuts low frequencies.",
      "MODE — LP は高い方を削り、HP は低い方を削る" },
    { "vcf_eg_amt",
      "EG AMT (VCF) — Cutoff sweep depth by VCF EG. Shapes percussive attack and snap.",
      "EG AMT (VCF) — VCF EG でカットオフを動かす量。打楽器の開閉感はここ" },
    { "vcf_drive",
      "DRIVE — Filter input gain. Higher is thicker and rougher.",
      "DRIVE — フィルター入力段のゲイン。上げるほど太く荒くなる" },
    { "vcf_eg_atk",
      "ATTACK (VCF EG) — Attack time. Keep near minimum for snappy percussive hits.",
      "ATTACK (VCF EG) — 立ち上がりの時間。打楽器では最短付近のまま使う" },
    { "vcf_eg_dec",
      "DECAY (VCF EG) — Filter sweep decay. Shorter values give a tight, bright click.",
      "DECAY (VCF EG) — うねりの長さ。短いほど頭だけ明るいアタックになる" },
    { "vca_eg_atk",
      "ATTACK (VCA EG) — Volume attack time. Higher values soften the initial transient.",
      "ATTACK (VCA EG) — 音量の立ち上がり。伸ばすとアタックが鈍る" },
    { "vca_eg_dec",
      "DECAY (VCA EG) — Overall decay time and duration of the sound.",
      "DECAY (VCA EG) — 音の長さそのもの" },
    { "vca_vel_depth",
      "VEL — How much VEL lane and MIDI velocity scale volume. 0 gives constant volume.",
      "VEL — VEL レーンと MIDI ベロシティが音量に効く量。0 で全ステップ同じ音量" },
    { "out_gain",
      "GAIN — Master output level.",
      "GAIN — 最終出力レベル" },
    { "out_width",
      "WIDTH — Stereo width of step pans. 0 collapses all steps to mono.",
      "WIDTH — ステップごとの定位の効き幅。0 で完全なモノラルになる" },
    { "seq_run",
      "RUN — Turn off to pause playback. Sequencer still responds to MIDI triggers.",
      "RUN — オフで自動再生を止める。MIDI トリガーは効いたまま" },
    { "seq_length",
      "LEN — Number of steps used. Below 8 makes a shorter loop.",
      "LEN — 使うステップ数。8 未満にすると短いループになる" },
    { "seq_rate",
      "RATE — Step duration synced to host tempo.",
      "RATE — 1 ステップの長さ。ホストのテンポに同期する" },
    { "seq_swing",
      "SWING — Delays even steps to create a swung groove.",
      "SWING — 偶数ステップを後ろへずらす量。跳ねたノリになる" },
    { "seq_dir",
      "DIR — Playback direction. Pendulum bounces back and forth, Random picks randomly.",
      "DIR — 進行方向。Pendulum は往復、Random は毎回ランダム" },
    { "seq_quantize",
      "QUANT — Semitone rounds PITCH to semitones. Default is off (continuous).",
      "QUANT — Semitone で PITCH を半音に丸める。既定はオフ（連続値）" },
    { "seq_pitch_range",
      "RANGE — PITCH lane span. Narrower spans allow finer tuning between steps.",
      "RANGE — PITCH レーンの振れ幅。狭めるほど細かく書ける" },
};
// clang-format on

// The modulation slots "mod1_src" to "mod4_amt": "MOD " + slot + the piece of the ending.
struct SlotPiece
{
    // The ending is tested against the end of the whole identifier. The two texts start with a
    // space because they are appended directly after "MOD " plus the slot.
    const char* ending;
    const char* english;
    const char* japanese;
};

// clang-format off
const SlotPiece slotPieces[] = {
    { "_src", " SOURCE — Modulation source. Pick what moves the destination.", " SOURCE — 変調元。何で動かすかを選ぶ" },
    { "_dst", " DEST — Modulation destination. Pick what to modulate.", " DEST — 変調先。どこを動かすかを選ぶ" },
    { "_amt", " AMOUNT — Modulation amount. Negative values invert the direction.", " AMOUNT — 変調量。マイナス側に振ると逆向きに動く" },
};
// clang-format on

// The step lanes "seq_pitch_1" to "seq_pan_8": name + step + middle + step + ending, the step
// being the text after the identifier's last '_'. The name is the same in both languages.
struct LaneText
{
    // The prefix is tested with startsWith. "seq_pitch_" would also match "seq_pitch_range" and
    // "seq_pitch_scale", which is why those two have fixed entries that are checked earlier.
    const char* prefix;
    const char* name;
    const char* englishMiddle;
    const char* englishEnding;
    const char* japaneseMiddle;
    const char* japaneseEnding;
};

// clang-format off
const LaneText laneTexts[] = {
    { "seq_pitch_", "PITCH ", " — Pitch of step ", ". Center is 0, span is set by RANGE.", " — ステップ ", " の音程。中央が 0、幅は RANGE で決まる" },
    { "seq_vel_", "VEL ", " — Velocity of step ", ". Setting 0 turns the step into a rest.", " — ステップ ", " の強さ。0 にするとそのステップは休符になる" },
    { "seq_pan_", "PAN ", " — Pan of step ", ". Full left is L, full right is R.", " — ステップ ", " の定位。左いっぱいで L、右いっぱいで R" },
};
// clang-format on

juce::String text(const char* utf8)
{
    // Every table string and the separator go through here, so the em dash and the Japanese
    // characters are decoded as UTF-8 rather than byte by byte.
    return juce::String::fromUTF8(utf8);
}

} // namespace

// Uses whatever interface language is current at the time of the call, so the same identifier can
// give different texts from one call to the next.
juce::String tipTextFor(const juce::String& parameterId)
{
    return tipTextFor(parameterId, interfaceLanguage());
}

juce::String tipTextFor(const juce::String& parameterId, UiLanguage language)
{
    // Any language other than english gets the Japanese texts.
    const bool english = language == UiLanguage::english;

    // The comparison is exact and case-sensitive, and it runs before the pattern rules so that
    // fixed entries take priority over them.
    for (const auto& entry : fixedTexts)
        if (parameterId == entry.identifier)
            return text(english ? entry.english : entry.japanese);

    // Once an identifier starts with "mod" and contains '_', this branch always returns. An
    // identifier with no matching ending gets an empty text here and never reaches the lane rules.
    if (parameterId.startsWith("mod") && parameterId.containsChar('_'))
    {
        // The slot is the single character at index 3. For example, "mod2_amt" gives "2", so the
        // result here reads "MOD 2 AMOUNT — Modulation amount. Negative values invert the
        // direction."
        const auto slot = parameterId.substring(3, 4);

        for (const auto& piece : slotPieces)
            if (parameterId.endsWith(piece.ending))
                return "MOD " + slot + text(english ? piece.english : piece.japanese);

        // An unknown ending such as "mod2_xyz" ends up here.
        return {};
    }

    for (const auto& lane : laneTexts)
    {
        // The first prefix in table order that matches wins, and the step number is not checked
        // against any range.
        if (parameterId.startsWith(lane.prefix))
        {
            // The step is everything after the last '_'. For example, "seq_vel_3" gives "3",
            // producing "VEL 3 — Velocity of step 3. Setting 0 turns the step into a rest."
            const auto step = parameterId.fromLastOccurrenceOf("_", false, false);
            return text(lane.name) + step + text(english ? lane.englishMiddle : lane.japaneseMiddle) + step
                   + text(english ? lane.englishEnding : lane.japaneseEnding);
        }
    }

    // Identifiers that match none of the three sources get an empty string, and callers such as
    // displayNameFor treat that as "no text".
    return {};
}

// Lists only the fixed table's identifiers, in table order. Identifiers built by the slot and lane
// rules are not included.
std::vector<juce::String> fixedHelpTextIds()
{
    std::vector<juce::String> ids;
    for (const auto& entry : fixedTexts)
        ids.emplace_back(entry.identifier);
    return ids;
}

juce::String displayNameFor(const juce::String& parameterId)
{
    // Built through the UTF-8 conversion so its em dash has the same characters as the one inside
    // the texts; otherwise contains would never match.
    const auto separator = text(" — ");
    const auto tip = tipTextFor(parameterId);

    // An empty tip, or one without the separator, falls back to the raw identifier.
    if (!tip.contains(separator))
        return parameterId;

    // Keeps the text before the first separator, leaving out the separator itself. For example,
    // "vcf_cutoff" gives "CUTOFF" and "mod2_amt" gives "MOD 2 AMOUNT".
    return tip.upToFirstOccurrenceOf(separator, false, false);
}

} // namespace talvo::ui
