// SPDX-License-Identifier: GPL-2.0-or-later
// Runs a stack of protocol decoders over a sigrok session file and writes one output of the top
// decoder, one line per item, in the form the expected files of sigrok-test's decoder tests use:
//   annotation  START-END DECODER: CLASS: "text" "text" ...
//   binary      START-END DECODER: xx xx ...
//   python      START-END DECODER: repr of the object
// so that a test.conf of sigrok-test's runs here on the libsigrokdecode the machine has.
// usage: pdrun -P DECODER [-p CHANNEL=INDEX]... [-o OPTION=VALUE]... [-P DECODER ...]
//              -i SESSION.sr -O DECODER:TYPE[:CLASS] [-f FILE]
#include <Python.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libsigrok/libsigrok.h>
#include <libsigrokdecode/libsigrokdecode.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

struct Decoder {
	std::string id;
	std::vector<std::pair<std::string, int>> channels;
	std::vector<std::pair<std::string, std::string>> options;
};

// The output asked for: whose, of which type, of which class (-1 for every class).
struct Output {
	std::string decoder;
	int type = -1;
	std::string className;
	int classIndex = -1;
	FILE *file = stdout;
};

struct Feed {
	srd_session *session;
	uint64_t unitsize;
	uint64_t samples = 0;
	bool failed = false;
};

[[noreturn]] void usage(const char *why)
{
	std::fprintf(stderr,
		     "pdrun: %s\nusage: pdrun -P DECODER [-p CHANNEL=INDEX]... [-o OPTION=VALUE]... "
		     "-i SESSION.sr -O DECODER:TYPE[:CLASS] [-f FILE]\n",
		     why);
	std::exit(2);
}

// Outputs are told apart, and named, by decoder: libsigrokdecode 0.5 numbers its instances
// ("studio2-1") where the expected files name the decoder alone.
bool mine(const srd_proto_data *data, const Output &output)
{
	return output.decoder == data->pdo->di->decoder->id;
}

void onAnnotation(srd_proto_data *data, void *context)
{
	const Output &output = *static_cast<Output *>(context);
	auto *annotation = static_cast<srd_proto_data_annotation *>(data->data);
	if (!mine(data, output) || (output.classIndex >= 0 && annotation->ann_class != output.classIndex))
		return;
	auto **names = static_cast<char **>(
		g_slist_nth_data(data->pdo->di->decoder->annotations, static_cast<guint>(annotation->ann_class)));
	std::fprintf(output.file, "%llu-%llu %s: %s:", static_cast<unsigned long long>(data->start_sample),
		     static_cast<unsigned long long>(data->end_sample), data->pdo->di->decoder->id, names[0]);
	for (char **text = annotation->ann_text; *text != nullptr; text++)
		std::fprintf(output.file, " \"%s\"", *text);
	std::fputc('\n', output.file);
}

void onBinary(srd_proto_data *data, void *context)
{
	const Output &output = *static_cast<Output *>(context);
	auto *binary = static_cast<srd_proto_data_binary *>(data->data);
	if (!mine(data, output) || (output.classIndex >= 0 && binary->bin_class != output.classIndex))
		return;
	std::fprintf(output.file, "%llu-%llu %s:", static_cast<unsigned long long>(data->start_sample),
		     static_cast<unsigned long long>(data->end_sample), data->pdo->di->decoder->id);
	for (uint64_t i = 0; i < binary->size; i++)
		std::fprintf(output.file, " %.2x", binary->data[i]);
	std::fputc('\n', output.file);
}

// Called from the decoder's own put(), with the interpreter's lock held.
void onPython(srd_proto_data *data, void *context)
{
	const Output &output = *static_cast<Output *>(context);
	if (!mine(data, output))
		return;
	PyObject *repr = PyObject_Repr(static_cast<PyObject *>(data->data));
	const char *text = repr != nullptr ? PyUnicode_AsUTF8(repr) : nullptr;
	std::fprintf(output.file, "%llu-%llu %s: %s\n", static_cast<unsigned long long>(data->start_sample),
		     static_cast<unsigned long long>(data->end_sample), data->pdo->di->decoder->id,
		     text != nullptr ? text : "(no repr)");
	Py_XDECREF(repr);
}

// The session file's packets: its sample rate starts the decoders, its logic feeds them.
void onPacket(const sr_dev_inst *device, const sr_datafeed_packet *packet, void *context)
{
	Feed &feed = *static_cast<Feed *>(context);
	if (packet->type == SR_DF_HEADER) {
		GVariant *rate = nullptr;
		if (sr_config_get(sr_dev_inst_driver_get(device), device, nullptr, SR_CONF_SAMPLERATE, &rate) !=
		    SR_OK) {
			std::fprintf(stderr, "pdrun: the session file gives no sample rate\n");
			feed.failed = true;
			return;
		}
		srd_session_metadata_set(feed.session, SRD_CONF_SAMPLERATE, rate);
		if (srd_session_start(feed.session) != SRD_OK)
			feed.failed = true;
	} else if (packet->type == SR_DF_LOGIC && !feed.failed) {
		auto *logic = static_cast<const sr_datafeed_logic *>(packet->payload);
		uint64_t count = logic->length / logic->unitsize;
		if (srd_session_send(feed.session, feed.samples, feed.samples + count,
				     static_cast<const uint8_t *>(logic->data), logic->length,
				     logic->unitsize) != SRD_OK)
			feed.failed = true;
		feed.samples += count;
	}
}

// "KEY=VALUE" split in two, or a usage error.
std::pair<std::string, std::string> pair(const char *text)
{
	const char *equals = std::strchr(text, '=');
	if (equals == nullptr || equals == text)
		usage("expected KEY=VALUE");
	return {std::string(text, static_cast<size_t>(equals - text)), equals + 1};
}

GHashTable *optionTable(const Decoder &decoder)
{
	GHashTable *table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free,
						  reinterpret_cast<GDestroyNotify>(g_variant_unref));
	for (const auto &[key, value] : decoder.options) {
		bool number = !value.empty();
		for (char c : value)
			number = number && std::isdigit(static_cast<unsigned char>(c));
		GVariant *variant = number ? g_variant_new_int64(std::strtoll(value.c_str(), nullptr, 10))
					   : g_variant_new_string(value.c_str());
		g_hash_table_insert(table, g_strdup(key.c_str()), g_variant_ref_sink(variant));
	}
	return table;
}

GHashTable *channelTable(const Decoder &decoder)
{
	GHashTable *table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free,
						  reinterpret_cast<GDestroyNotify>(g_variant_unref));
	for (const auto &[name, index] : decoder.channels)
		g_hash_table_insert(table, g_strdup(name.c_str()), g_variant_ref_sink(g_variant_new_int32(index)));
	return table;
}

// The index of the class NAME among the decoder's annotation classes or binary classes.
int classIndex(const srd_decoder *decoder, int type, const std::string &name)
{
	GSList *classes = type == SRD_OUTPUT_ANN ? decoder->annotations : decoder->binary;
	int index = 0;
	for (GSList *item = classes; item != nullptr; item = item->next, index++)
		if (name == static_cast<char **>(item->data)[0])
			return index;
	return -1;
}

} // namespace

int main(int argc, char **argv)
{
	std::vector<Decoder> decoders;
	Output output;
	const char *input = nullptr, *outfile = nullptr;
	for (int option; (option = getopt(argc, argv, "P:p:o:i:O:f:")) != -1;) {
		switch (option) {
		case 'P':
			decoders.push_back({optarg, {}, {}});
			break;
		case 'p':
		case 'o': {
			if (decoders.empty())
				usage("-p and -o follow the -P they are for");
			auto [key, value] = pair(optarg);
			if (option == 'p')
				decoders.back().channels.emplace_back(key, std::atoi(value.c_str()));
			else
				decoders.back().options.emplace_back(key, value);
			break;
		}
		case 'i':
			input = optarg;
			break;
		case 'O': {
			std::string request = optarg;
			size_t first = request.find(':'), second = request.find(':', first + 1);
			if (first == std::string::npos)
				usage("-O takes DECODER:TYPE[:CLASS]");
			output.decoder = request.substr(0, first);
			std::string type = request.substr(first + 1, second == std::string::npos ? std::string::npos
												 : second - first - 1);
			output.type = type == "annotation" ? SRD_OUTPUT_ANN
				      : type == "binary"   ? SRD_OUTPUT_BINARY
				      : type == "python"   ? SRD_OUTPUT_PYTHON
							   : -1;
			if (output.type < 0)
				usage("the output type is annotation, binary or python");
			if (second != std::string::npos)
				output.className = request.substr(second + 1);
			break;
		}
		case 'f':
			outfile = optarg;
			break;
		default:
			usage("unknown option");
		}
	}
	if (decoders.empty() || input == nullptr || output.type < 0 || optind != argc)
		usage("-P, -i and -O are needed");
	if (outfile != nullptr && (output.file = std::fopen(outfile, "w")) == nullptr) {
		std::perror(outfile);
		return 1;
	}

	sr_context *context = nullptr;
	sr_session *recording = nullptr;
	srd_session *session = nullptr;
	// SIGROKDECODE_DIR, when set, is searched first.
	if (sr_init(&context) != SR_OK || srd_init(nullptr) != SRD_OK || srd_session_new(&session) != SRD_OK) {
		std::fprintf(stderr, "pdrun: cannot start libsigrok and libsigrokdecode\n");
		return 1;
	}
	if (sr_session_load(context, input, &recording) != SR_OK) {
		std::fprintf(stderr, "pdrun: cannot load the session file %s\n", input);
		return 1;
	}
	GSList *devices = nullptr;
	GVariant *unitsize = nullptr;
	sr_session_dev_list(recording, &devices);
	if (devices == nullptr) {
		std::fprintf(stderr, "pdrun: %s holds no device\n", input);
		return 1;
	}
	auto *device = static_cast<sr_dev_inst *>(devices->data);
	if (sr_config_get(sr_dev_inst_driver_get(device), device, nullptr, SR_CONF_CAPTURE_UNITSIZE, &unitsize) !=
	    SR_OK) {
		std::fprintf(stderr, "pdrun: %s gives no unit size\n", input);
		return 1;
	}
	Feed feed{session, g_variant_get_uint64(unitsize)};
	g_variant_unref(unitsize);

	srd_decoder_inst *below = nullptr;
	for (const Decoder &decoder : decoders) {
		if (srd_decoder_load(decoder.id.c_str()) != SRD_OK)
			usage(("no decoder " + decoder.id).c_str());
		GHashTable *options = optionTable(decoder);
		srd_decoder_inst *instance = srd_inst_new(session, decoder.id.c_str(), options);
		g_hash_table_destroy(options);
		if (instance == nullptr)
			usage(("cannot set up " + decoder.id).c_str());
		if (!decoder.channels.empty()) {
			GHashTable *channels = channelTable(decoder);
			int set = srd_inst_channel_set_all(instance, channels);
			g_hash_table_destroy(channels);
			if (set != SRD_OK)
				usage(("the channels of " + decoder.id + " do not fit").c_str());
		}
		if (below != nullptr && srd_inst_stack(session, below, instance) != SRD_OK)
			usage(("cannot stack " + decoder.id).c_str());
		below = instance;
	}
	if (!output.className.empty()) {
		if (output.type == SRD_OUTPUT_PYTHON)
			usage("a python output has no classes");
		output.classIndex =
			classIndex(srd_decoder_get_by_id(decoders.back().id.c_str()), output.type, output.className);
		if (output.classIndex < 0)
			usage(("no class " + output.className + " in " + decoders.back().id).c_str());
	}
	srd_pd_output_callback_add(session, output.type,
				   output.type == SRD_OUTPUT_ANN      ? onAnnotation
				   : output.type == SRD_OUTPUT_BINARY ? onBinary
								      : onPython,
				   &output);

	sr_session_datafeed_callback_add(recording, onPacket, &feed);
	sr_session_start(recording);
	sr_session_run(recording);
	sr_session_stop(recording);
	srd_session_destroy(session);
	g_slist_free(devices);
	bool written = std::fflush(output.file) == 0 && (outfile == nullptr || std::fclose(output.file) == 0);
	srd_exit();
	sr_exit(context);
	return feed.failed || !written ? 1 : 0;
}
